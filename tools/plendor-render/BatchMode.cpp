// plendor-render --jobs N --out DIR [--format png|pdf|svg|json] [--size WxH]
//                [--timeout SECONDS] [--report FILE] PATH...
// Converts every drawing under the PATHs (folders are searched through) into
// one output each under DIR, keeping its path relative to the folder given
// (a file given by itself keeps the path it was given by).
// The work is done by N worker processes (this program again, with
// --batch-worker, BatchWorker.cpp), so a drawing that crashes the reader or hangs costs only
// itself: its worker is replaced and the file is reported. Every file gets
// one line in a JSON Lines report (file, output, ok, error, warnings, ms).
// Exit status 0 when every drawing was converted, 1 when some were not, 2 bad
// usage.

#include "PathBytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Lowercase extensions, each with its dot; isDrawingName compares them against the part of a name
// from its last dot on.
constexpr const char* kDrawingExtensions[] = {".dwg", ".dxf", ".dwf", ".dwfx"};

// Prints the reason, when there is one, and then the usage text to stderr, and gives exit status
// 2, which batchCommand returns as is for every bad argument.
int usage(const QString& why = {}) {
    if (!why.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(why));
    std::fputs(
        "用法: plendor-render --jobs N --out 输出文件夹 [--format png|pdf|svg|json] [--size 宽x高]\n"
        "                     [--timeout 秒] [--report 报告.jsonl] 文件或文件夹...\n",
        stderr);
    return 2;
}

// Takes the name from its last dot and lowercases it byte by byte before the lookup: "Plan.DWG"
// matches, "plan.dwg.bak" gives ".bak" and does not, a name without a dot never does, and a bare
// ".dxf" does.
bool isDrawingName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(kDrawingExtensions), std::end(kDrawingExtensions), ext) !=
           std::end(kDrawingExtensions);
}

// True also when the folder already exists, since create_directories reports no error then; any
// failure shows only as false.
bool makeFolders(const QByteArray& dir) {
    std::error_code ec;
    fs::create_directories(fs::path(dir.toStdString()), ec);
    return !ec;
}

// One drawing to convert. input and output are what the worker is sent; a non-empty error means
// the task never goes to a worker and is reported as failed with that text.
struct Task {
    QString input, output, shown;  // shown: the path as the report names it
    QString error;                 // set before the start: nothing to convert
};

// Defaults used when an option is absent; report stays empty until batchCommand places it under
// outDir.
struct Options {
    int jobs = 1;
    QString outDir, format = QStringLiteral("png"), report;
    QSize size{1024, 768};
    int timeoutSeconds = 120;
    QStringList paths;
};

QString shownPath(const QByteArray& bytes) {
    return DisplayNameOfBytes(bytes);
}

// Where a file named on its own goes under the output folder: its path as
// given, so that lists of files from find keep their tree; an absolute path
// without its leading "/", and nothing above the output folder.
fs::path keptPath(const fs::path& given) {
    // Example: "/data/a/../b.dwg" normalises to "/data/b.dwg" and keeps "data/b.dwg"; "../x.dwg"
    // keeps its ".." after normalising, which the loop drops, leaving "x.dwg".
    fs::path kept;
    for (const fs::path& part : given.lexically_normal().relative_path())
        if (part != ".." && part != ".") kept /= part;
    return kept;
}

// Every drawing the arguments name, with where its output goes.
QList<Task> collectTasks(const Options& o) {
    // seen holds each input once, keyed by its canonical path, so a file named twice (directly and
    // through its folder) converts once; outputs holds each output path so that two inputs landing
    // on the same output are caught.
    QList<Task> tasks;
    std::set<std::string> seen, outputs;
    const QByteArray out = EncodePath(o.outDir);
    auto addFile = [&](const fs::path& file, const fs::path& relative) {
        std::error_code ec;
        // weakly_canonical resolves ".." and symlinks, so "./a.dwg" and "a.dwg" count as one; if
        // it fails, the raw path is the key instead. A repeat is dropped without a report line.
        const fs::path canonical = fs::weakly_canonical(file, ec);
        if (!seen.insert((ec ? file : canonical).string()).second) return;
        Task t;
        const QByteArray inBytes = QByteArray::fromStdString(file.string());
        // The drawing's own extension stays in the name: "plans/a.dwg" with png gives
        // "OUT/plans/a.dwg.png", so a.dwg and a.dxf side by side do not collide.
        const QByteArray outBytes =
            out + '/' + QByteArray::fromStdString(relative.string()) + '.' + o.format.toLatin1();
        t.input = DecodePath(inBytes);
        t.output = DecodePath(outBytes);
        t.shown = shownPath(inBytes);
        // A second input with an output already taken, e.g. two roots each holding "a.dwg", still
        // gets a task so the report names it, but with an error so it is never converted; the
        // earlier one in task order is the one converted.
        if (!outputs.insert(outBytes.toStdString()).second)
            t.error = QStringLiteral("输出文件 %1 与另一个图纸的输出重名，未转换。").arg(shownPath(outBytes));
        tasks.append(t);
    };
    for (const QString& arg : o.paths) {
        const fs::path root(EncodePath(arg).toStdString());
        std::error_code ec;
        const fs::file_status st = fs::status(root, ec);
        // Folders are walked recursively with unreadable subfolders skipped; an error from the
        // iterator ends that walk with the files found so far.
        if (fs::is_directory(st)) {
            std::vector<fs::path> files;
            for (auto it = fs::recursive_directory_iterator(
                     root, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file(ec) && isDrawingName(it->path().filename().string()))
                    files.push_back(it->path());
            }
            // Sorting makes the order of tasks within a folder, and so of the report, the same
            // from run to run whatever order the directory lists them in.
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) addFile(f, f.lexically_relative(root));
        } else if (fs::is_regular_file(st)) {
            // A file given directly is placed by keptPath, that is, by the path as typed.
            addFile(root, keptPath(root));
        } else {
            // Anything else, whether missing, with a status that could not be read, or neither a
            // file nor a folder, becomes a failed task named as the user typed it.
            Task t;
            t.input = arg;
            t.shown = shownPath(EncodePath(arg));
            t.error = QStringLiteral("文件或文件夹不存在。");
            tasks.append(t);
        }
    }
    return tasks;
}

// Rounds to whole seconds and shows at most two units: 59.6 becomes 60 and so minutes and seconds
// (1 and 0); 3725.4 becomes 3725, shown as 1 hour 2 minutes with the seconds dropped.
QString clock(double seconds) {
    const qint64 s = qint64(seconds + 0.5);
    if (s >= 3600) return QStringLiteral("%1 小时 %2 分").arg(s / 3600).arg(s % 3600 / 60);
    if (s >= 60) return QStringLiteral("%1 分 %2 秒").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 秒").arg(s);
}

// Runs the tasks on a pool of worker processes inside a local event loop: run reports the
// pre-failed tasks, starts the workers and waits; each worker has at most one task at a time over
// stdin, and its JSON answer (readResults) or its death (ended) finishes that task and hands out
// the next. next_ only grows, so no task is given out twice.
class BatchRun : public QObject {
public:
    BatchRun(const Options& o, QList<Task> tasks) : o_(o), tasks_(std::move(tasks)) {}

    int run() {
        if (!makeFolders(EncodePath(o_.outDir))) {
            std::fprintf(stderr, "无法创建输出文件夹 %s\n", qPrintable(o_.outDir));
            return 2;
        }
        report_.setFileName(o_.report);
        if (!report_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "无法写入报告 %s\n", qPrintable(o_.report));
            return 2;
        }
        // Progress lines rely on carriage returns, so they are drawn only when stderr is a
        // terminal, not into a log.
        terminal_ = ::isatty(2);
        clock_.start();
        // Tasks that failed during collection are written to the report first, before any worker
        // runs, and counted in done_.
        for (int i = 0; i < tasks_.size(); ++i)
            if (!tasks_[i].error.isEmpty()) finish(i, false, tasks_[i].error, {}, 0);
        // done_ counts only those at this point, so no more workers start than there are
        // convertible tasks: 10 tasks with 3 already failed and --jobs 8 give 7 workers; with none
        // left, no worker starts and the loop below is skipped.
        const int workers = std::min<int>(o_.jobs, int(tasks_.size()) - done_);
        for (int w = 0; w < workers; ++w) startWorker();
        // Every 250 ms the timer looks for tasks over the time limit and redraws the progress
        // line; it lives only as long as run does.
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [this] {
            checkTimeouts();
            progress();
        });
        tick.start(250);
        // exec returns when ended or cannotStart calls quit.
        if (done_ < tasks_.size()) loop_.exec();
        progress();
        if (terminal_) std::fputc('\n', stderr);
        summary();
        return failed_ == 0 ? 0 : 1;
    }

private:
    // task is the index being converted, -1 while idle or after its input was closed; started
    // times that task; timedOut marks a worker killed for time so that ended reports the limit
    // rather than a crash; pending holds output up to an incomplete line.
    struct Worker {
        QProcess* process = nullptr;
        int task = -1;
        QElapsedTimer started;
        bool timedOut = false;
        QByteArray pending;
    };

    void startWorker() {
        auto* w = new Worker;
        w->process = new QProcess(this);
        // stderr is read and thrown away so that a chatty library cannot fill the pipe and stall
        // the worker.
        w->process->setProcessChannelMode(QProcess::SeparateChannels);
        w->process->setReadChannel(QProcess::StandardOutput);
        connect(w->process, &QProcess::readyReadStandardOutput, this, [this, w] { readResults(w); });
        connect(w->process, &QProcess::readyReadStandardError, this,
                [w] { w->process->readAllStandardError(); });
        connect(w->process, &QProcess::finished, this,
                [this, w](int code, QProcess::ExitStatus status) { ended(w, code, status); });
        // Only a failed start is handled here; crashes and kills arrive through finished.
        connect(w->process, &QProcess::errorOccurred, this, [this, w](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) cannotStart(w);
        });
        // PLENDOR_BATCH_WORKER stands in another worker program (the tests
        // use one that crashes and one that hangs).
        const QString worker =
            qEnvironmentVariable("PLENDOR_BATCH_WORKER", QCoreApplication::applicationFilePath());
        // The worker takes the output format and size as arguments; the tasks then follow one per
        // line.
        w->process->start(worker, {QStringLiteral("--batch-worker"), o_.format,
                                   QStringLiteral("%1x%2").arg(o_.size.width()).arg(o_.size.height())});
        workers_.append(w);
        giveWork(w);
    }

    void giveWork(Worker* w) {
        while (next_ < tasks_.size() && !tasks_[next_].error.isEmpty()) ++next_;
        // With nothing left, the worker's stdin is closed, which ends its read loop; its exit then
        // reaches ended.
        if (next_ >= tasks_.size()) {
            w->task = -1;
            w->process->closeWriteChannel();  // the worker ends when its input does
            return;
        }
        w->task = next_++;
        const Task& t = tasks_[w->task];
        w->started.start();
        // Percent-encoding keeps spaces and newlines in names out of the line format: the worker
        // splits each line at its first space, and each line is one task.
        w->process->write(EncodePath(t.input).toPercentEncoding() + ' ' +
                          EncodePath(t.output).toPercentEncoding() + '\n');
    }

    void readResults(Worker* w) {
        w->pending += w->process->readAllStandardOutput();
        // Each complete line is taken off pending; a line cut off mid-read waits there for the
        // rest of it.
        for (qsizetype nl; (nl = w->pending.indexOf('\n')) >= 0;) {
            const QByteArray line = w->pending.left(nl);
            w->pending.remove(0, nl + 1);
            // Only result lines count; anything else a library printed is not one.
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            // A result counts only while a task is outstanding, so stray JSON after an answer
            // cannot finish a task twice.
            if (w->task < 0 || error.error != QJsonParseError::NoError || !doc.isObject()) continue;
            const QJsonObject r = doc.object();
            const int task = w->task;
            // task is cleared before finish and giveWork, and giveWork then sets the next one or
            // -1.
            w->task = -1;
            finish(task, r.value(QStringLiteral("ok")).toBool(), r.value(QStringLiteral("error")).toString(),
                   r.value(QStringLiteral("warnings")).toArray(), r.value(QStringLiteral("ms")).toDouble());
            giveWork(w);
        }
    }

    void ended(Worker* w, int code, QProcess::ExitStatus status) {
        readResults(w);  // a result written just before the end still counts
        // Still holding a task means the worker ended without answering it; the reason follows
        // from how it ended, and the time spent so far goes into the report.
        if (w->task >= 0) {
            QString why;
            if (w->timedOut)
                why = QStringLiteral("超过 %1 秒仍未完成，已终止。").arg(o_.timeoutSeconds);
            else if (status == QProcess::CrashExit)
                why = QStringLiteral("转换时程序崩溃，已跳过此文件。");
            else
                why = QStringLiteral("转换程序意外退出（代码 %1）。").arg(code);
            finish(w->task, false, why, {}, double(w->started.elapsed()));
            w->task = -1;
        }
        workers_.removeOne(w);
        // deleteLater, because this runs inside a signal from that very process.
        w->process->deleteLater();
        delete w;
        // A lost worker is replaced while work is left.
        if (next_ < tasks_.size()) startWorker();
        // The loop ends only when the last worker is gone and every task has a report line.
        if (workers_.isEmpty() && done_ >= tasks_.size()) loop_.quit();
    }

    // Without a worker nothing can be converted: every file left is reported.
    void cannotStart(Worker* w) {
        // The current task and every unstarted convertible task fail with the start error; next_
        // reaches the end, so no other worker gets work.
        const QString why = QStringLiteral("无法启动转换进程：%1").arg(w->process->errorString());
        if (w->task >= 0) finish(w->task, false, why, {}, 0);
        for (; next_ < tasks_.size(); ++next_)
            if (tasks_[next_].error.isEmpty()) finish(int(next_), false, why, {}, 0);
        loop_.quit();
    }

    void checkTimeouts() {
        for (Worker* w : workers_) {
            // Compared in milliseconds: --timeout 120 kills a task after more than 120000 ms. The
            // flag stops repeated kills while the process is dying; the task itself is reported by
            // ended.
            if (w->task >= 0 && !w->timedOut && w->started.elapsed() > qint64(o_.timeoutSeconds) * 1000) {
                w->timedOut = true;
                w->process->kill();
            }
        }
    }

    // Writes one report line per task and flushes it at once, so the report is complete up to the
    // last finished task even if the run is stopped.
    void finish(int task, bool ok, const QString& error, const QJsonArray& warnings, double ms) {
        const Task& t = tasks_[task];
        QJsonObject line;
        line[QStringLiteral("file")] = t.shown;
        // The output is named only on success.
        line[QStringLiteral("output")] = ok ? shownPath(EncodePath(t.output)) : QString();
        line[QStringLiteral("ok")] = ok;
        // A failure without a message gets a generic one; a success keeps whatever error text came
        // with it, normally empty.
        line[QStringLiteral("error")] = ok || !error.isEmpty() ? error : QStringLiteral("转换失败。");
        line[QStringLiteral("warnings")] = warnings;
        // Rounded to one decimal: 1234.56 ms becomes 12345.6, rounds to 12346, and is written as
        // 1234.6.
        line[QStringLiteral("ms")] = std::round(ms * 10) / 10;
        report_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        report_.flush();
        ++done_;
        if (!ok) ++failed_;
        if (!warnings.isEmpty()) ++warned_;
    }

    void progress() {
        if (!terminal_) return;
        const double seconds = clock_.elapsed() / 1000.0;
        // The estimate uses the average rate so far: 50 of 200 done after 25 s is 2 per second, so
        // about 75 s, shown as 1 minute 15 seconds, remain.
        const double rate = seconds > 0 ? done_ / seconds : 0;
        QString line =
            QStringLiteral("已完成 %1/%2  %3 个/秒").arg(done_).arg(tasks_.size()).arg(rate, 0, 'f', 1);
        if (rate > 0 && done_ < tasks_.size())
            line += QStringLiteral("  剩余约 %1").arg(clock((tasks_.size() - done_) / rate));
        // \r returns to the start of the line, and ESC[K clears whatever an earlier, longer line
        // left behind.
        std::fprintf(stderr, "\r%s\033[K", qPrintable(line));
        std::fflush(stderr);
    }

    void summary() {
        const double seconds = clock_.elapsed() / 1000.0;
        // Converted is done minus failed; the warned count covers tasks with at least one warning,
        // whether they converted or not.
        std::fprintf(
            stderr,
            "共 %lld 个图纸：转换 %lld 个，失败 %d 个（%d 个有警告），用时 %s，%.1f 个/秒。\n报告：%s\n",
            qlonglong(tasks_.size()), qlonglong(done_ - failed_), failed_, warned_,
            qPrintable(clock(seconds)), seconds > 0 ? done_ / seconds : 0.0, qPrintable(o_.report));
    }

    Options o_;
    QList<Task> tasks_;
    QList<Worker*> workers_;
    QFile report_;
    QEventLoop loop_;
    QElapsedTimer clock_;
    // next_ is the next task to hand out; done_ counts report lines written, pre-failed tasks
    // included.
    qsizetype next_ = 0;
    qsizetype done_ = 0;
    int failed_ = 0, warned_ = 0;
    bool terminal_ = false;
};

}  // namespace

// Parses the options, where a flag that needs a value but comes last falls through to the
// unknown-option case and any argument not starting with "--" is a path; then it collects the
// tasks and runs them. Its result is the exit status.
int batchCommand(const QStringList& args) {
    Options o;
    bool haveOut = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--jobs") && hasValue) {
            o.jobs = args[++i].toInt(&ok);
            // Allows 1 to 256 workers; a non-number fails toInt and is rejected the same way.
            if (!ok || o.jobs < 1 || o.jobs > 256)
                return usage(QStringLiteral("--jobs 须为 1 到 256 的整数。"));
        } else if (a == QLatin1String("--out") && hasValue) {
            o.outDir = args[++i];
            haveOut = true;
        } else if (a == QLatin1String("--format") && hasValue) {
            o.format = args[++i];
            if (o.format != QLatin1String("png") && o.format != QLatin1String("json") &&
                o.format != QLatin1String("pdf") && o.format != QLatin1String("svg"))
                return usage(QStringLiteral("未知的输出格式 %1。").arg(o.format));
        } else if (a == QLatin1String("--size") && hasValue) {
            // Up to five digits each, then limited to 1..16384: "20000x100" passes the pattern but
            // fails the range.
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(args[++i]);
            if (!m.hasMatch()) return usage(QStringLiteral("--size 的格式为 宽x高，例如 1024x768。"));
            o.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            if (o.size.width() < 1 || o.size.height() < 1 || o.size.width() > 16384 ||
                o.size.height() > 16384)
                return usage(QStringLiteral("--size 的宽和高须在 1 到 16384 之间。"));
        } else if (a == QLatin1String("--timeout") && hasValue) {
            o.timeoutSeconds = args[++i].toInt(&ok);
            if (!ok || o.timeoutSeconds < 1) return usage(QStringLiteral("--timeout 须为正整数（秒）。"));
        } else if (a == QLatin1String("--report") && hasValue) {
            o.report = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("未知的选项 %1。").arg(a));
        } else {
            o.paths << a;
        }
    }
    if (!haveOut || o.outDir.isEmpty()) return usage(QStringLiteral("请用 --out 指定输出文件夹。"));
    if (o.paths.isEmpty()) return usage(QStringLiteral("请指定要转换的图纸文件或文件夹。"));
    // By default the report is written inside the output folder.
    if (o.report.isEmpty()) o.report = o.outDir + QStringLiteral("/plendor-report.jsonl");
    const QList<Task> tasks = collectTasks(o);
    BatchRun run(o, tasks);
    return run.run();
}
