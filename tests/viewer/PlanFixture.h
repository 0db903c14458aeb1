#pragma once
// A small plan in millimetres for the viewer and window tests: a 100 mm line
// from the origin, a 100 x 50 room at (200,0), a circle of radius 25 at
// (400,25), and texts on layer "文字", one of them in full-width letters.

#include <QByteArray>
#include <QDir>
#include <QWidget>

#include <utility>

// With PLENDOR_SHOTS set to a folder, the tests leave pictures of what they
// drove there, so a developer can look at the panels without a display.
inline void SaveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("PLENDOR_SHOTS");
    if (dir.isEmpty() || !w) return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QByteArray planDxf() {
    QByteArray s;
    auto tag = [&](int code, const QByteArray& value) {
        s += QByteArray::number(code) + "\n" + value + "\n";
    };
    tag(0, "SECTION");
    tag(2, "HEADER");
    tag(9, "$ACADVER");
    tag(1, "AC1015");
    tag(9, "$INSUNITS");
    tag(70, "4");
    tag(0, "ENDSEC");
    tag(0, "SECTION");
    tag(2, "ENTITIES");
    tag(0, "LINE");
    tag(8, "0");
    for (auto [c, v] : {std::pair{10, "0"}, {20, "0"}, {30, "0"}, {11, "100"}, {21, "0"}, {31, "0"}})
        tag(c, v);
    tag(0, "LWPOLYLINE");
    tag(8, "0");
    tag(90, "4");
    tag(70, "1");
    for (auto [x, y] : {std::pair{"200", "0"}, {"300", "0"}, {"300", "50"}, {"200", "50"}}) {
        tag(10, x);
        tag(20, y);
    }
    tag(0, "CIRCLE");
    tag(8, "0");
    for (auto [c, v] : {std::pair{10, "400"}, {20, "25"}, {30, "0"}, {40, "25"}}) tag(c, v);
    auto text = [&](const char* x, const char* y, const QByteArray& t) {
        tag(0, "TEXT");
        tag(8, "文字");
        tag(10, x);
        tag(20, y);
        tag(30, "0");
        tag(40, "5");
        tag(1, t);
    };
    text("0", "100", "一层平面图");
    text("200", "100", "Door D1");
    text("300", "100", "D10");
    text("400", "100", "门 Ｍ１０２１");
    tag(0, "ENDSEC");
    tag(0, "EOF");
    return s;
}
