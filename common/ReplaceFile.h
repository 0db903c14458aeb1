#pragma once
// Writing a whole file so that readers see the old one or the new one, never
// half of either: the bytes go to a new file in the same folder, which then
// replaces the target by rename. A failure leaves no file behind.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// `path` may hold raw bytes (PathBytes.h). The new file gets `mode` when given
// (0600 for private caches), else the usual 0666 less the umask. On failure
// `error` (when given) says why, in Chinese.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes,
                        std::optional<mode_t> mode = std::nullopt, QString* error = nullptr);
