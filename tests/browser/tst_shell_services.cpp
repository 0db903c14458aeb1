// The rename dialog, the desktop applications (associations, Exec lines,
// launching), the Open With and Properties dialogs.
#include "BrowserTestUtil.h"
#include "DesktopApps.h"
#include "OpenWithDialog.h"
#include "PathBytes.h"
#include "PropertiesDialog.h"
#include "ShellServices.h"
#include "UnitRename.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

namespace {

// WriteOnly truncates any existing file. QFile's destructor closes it when the function returns.
void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Runs `steps` one after the other, each once the given kind of window is
// the active modal one; used to drive dialogs that block in exec().
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget* modal)>;
    // Steps must be queued before the blocking exec() call. The timer then fires inside that
    // call's nested event loop every 10 ms.
    explicit ModalScript(QList<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // After 800 ticks, about 8 seconds at 10 ms each, the active modal window is closed on
            // every tick, so a hung dialog cannot stall the run.
            if (++ticks_ > 800) {
                // A step failed or never came: close what is open so the test ends.
                if (w) w->close();
                return;
            }
            if (steps_.isEmpty()) {
                timer_.stop();
                return;
            }
            // A step runs only on a modal window different from the one handled last. So a rename
            // dialog that returns after a message box counts as new, while the same dialog is not
            // handled twice in a row.
            if (!w || w == last_) return;
            last_ = w;
            // The step is removed before it is called, so a step that fails is not retried.
            steps_.takeFirst()(w);
            ++done_;
        });
        timer_.start();
    }
    // The number of steps that ran. Tests compare it to the length of the script to prove that no
    // extra dialog appeared and none was missed.
    int done() const { return done_; }

private:
    QTimer timer_;
    QList<Step> steps_;
    QWidget* last_ = nullptr;
    int ticks_ = 0;
    int done_ = 0;
};

// Types a name into the rename dialog and presses OK.
ModalScript::Step typeAndOk(const QString& name) {
    // The click is queued so it runs after the timer slot returns, inside the dialog's own event
    // loop. A QVERIFY failure here returns only from the lambda.
    return [name](QWidget* w) {
        auto* dlg = qobject_cast<TFrmRename*>(w);
        QVERIFY(dlg);
        dlg->EditNewName->setText(name);
        QMetaObject::invokeMethod(dlg->BtnOk, "click", Qt::QueuedConnection);
    };
}

// Copies the box's main and informative texts into the caller's strings when pointers are given,
// then clicks button b through a queued call.
ModalScript::Step answer(QMessageBox::StandardButton b, QString* text = nullptr, QString* reason = nullptr) {
    return [b, text, reason](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        if (text) *text = box->text();
        if (reason) *reason = box->informativeText();
        QMetaObject::invokeMethod(box->button(b), "click", Qt::QueuedConnection);
    };
}

// Cancels the rename dialog, closing it without renaming.
ModalScript::Step cancelRename() {
    return [](QWidget* w) {
        auto* dlg = qobject_cast<TFrmRename*>(w);
        QVERIFY(dlg);
        QMetaObject::invokeMethod(dlg->BtnCancel, "click", Qt::QueuedConnection);
    };
}

}  // namespace

class TestShellServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void renameLayoutAndTexts();
    void renameWithoutQuestion_data();
    void renameWithoutQuestion();
    void renameExtensionQuestion();
    void renameUnchangedOrRefused();
    void execLines_data();
    void execLines();
    void associations();
    void launchPassesExactBytesWithoutShell();
    void openFileFallsBackToOpenWith();
    void openWithProposesCadProgramsFirst();
    void propertiesOfFileAndFolder();
    void propertiesShowLongNamesWhole();

private:
    void installApp(const QString& id, const QString& body);
    // dir_ holds the files being renamed, opened or examined. xdg_ is a fresh XDG tree for each
    // test.
    QTemporaryDir* dir_ = nullptr;
    QTemporaryDir* xdg_ = nullptr;
    // Lives for the whole run and becomes XDG_DATA_DIRS. It holds only the link to the system MIME
    // database.
    QTemporaryDir sys_;
};

void TestShellServices::initTestCase() {
    // The recording scripts below are run with /bin/sh.
    QVERIFY(QFile::exists(QStringLiteral("/bin/sh")));
    // The system's MIME database stays reachable, its applications do not.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), sys_.filePath(QStringLiteral("mime"))));
}

// The environment is set anew for each test, so applications and mimeapps.list written by one test
// are not seen by the next.
void TestShellServices::init() {
    dir_ = new QTemporaryDir;
    xdg_ = new QTemporaryDir;
    // Only the applications of this test exist.
    qputenv("XDG_DATA_HOME", xdg_->filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_DATA_DIRS", sys_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", xdg_->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", xdg_->filePath(QStringLiteral("sysconfig")).toUtf8());
    // Unsetting it keeps association lookup independent of the desktop session's name.
    qunsetenv("XDG_CURRENT_DESKTOP");
    QDir().mkpath(xdg_->filePath(QStringLiteral("data/applications")));

    QDir().mkpath(xdg_->filePath(QStringLiteral("config")));
}

void TestShellServices::cleanup() {
    delete dir_;
    delete xdg_;
}

// Writes a minimal entry with Type=Application under the id as file name. The body supplies Name,
// Exec, MimeType and the other keys.
void TestShellServices::installApp(const QString& id, const QString& body) {
    write(xdg_->filePath(QStringLiteral("data/applications/")) + id,
          ("[Desktop Entry]\nType=Application\n" + body + "\n").toUtf8());
}

void TestShellServices::renameLayoutAndTexts() {
    TFrmRename dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("重命名"));
    // The fixed size, positions, button texts and font are compared exactly, so any layout change
    // must be matched here.
    QCOMPARE(dlg.size(), QSize(312, 146));
    QCOMPARE(dlg.LabelName->text(), QStringLiteral("新名称:"));
    QCOMPARE(dlg.BtnOk->text(), QStringLiteral("确定(&O)"));
    QCOMPARE(dlg.BtnCancel->text(), QStringLiteral("取消(&C)"));
    QCOMPARE(dlg.EditNewName->geometry(), QRect(24, 48, 265, 21));
    QVERIFY(dlg.BtnOk->isDefault());
    QCOMPARE(dlg.font().family(), QStringLiteral("宋体"));
}

void TestShellServices::renameWithoutQuestion_data() {
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    // Neither a change of case only in the extension nor a new base name with the same extension
    // in another case counts as an extension change.
    QTest::newRow("extension case only") << true << "readme.TXT"
                                         << "readme.txt";
    QTest::newRow("same extension") << true << "plan.dwg"
                                    << "总图.DWG";
    // A folder gaining a dot is not treated as an extension change.
    QTest::newRow("folder gains a dot") << false << "plans"
                                        << "plans.old";
}

void TestShellServices::renameWithoutQuestion() {
    QFETCH(bool, isFile);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    if (isFile)
        write(dir_->filePath(oldName), "x");
    else
        QVERIFY(QDir(dir_->path()).mkdir(oldName));
    // Only one step is queued. An unexpected question box would have no step, leave done() at 1,
    // and stay open until the 800-tick limit closes it.
    ModalScript script({typeAndOk(newName)});
    QVERIFY(ShowRenameDialog(nullptr, isFile, dir_->path(), oldName));
    QCOMPARE(script.done(), 1);  // no message box came up
    QVERIFY(QFileInfo::exists(dir_->filePath(newName)));
    QVERIFY(!QFileInfo::exists(dir_->filePath(oldName)));
}

void TestShellServices::renameExtensionQuestion() {
    write(dir_->filePath(QStringLiteral("drawing.dwg")), "x");
    QString question;
    // No keeps the dialog open with the typed name; Yes then renames.
    ModalScript script({typeAndOk(QStringLiteral("drawing.dxf")), answer(QMessageBox::No, &question),
                        [](QWidget* w) {
                            auto* dlg = qobject_cast<TFrmRename*>(w);
                            QVERIFY(dlg);
                            QCOMPARE(dlg->EditNewName->text(), QStringLiteral("drawing.dxf"));
                            QMetaObject::invokeMethod(dlg->BtnOk, "click", Qt::QueuedConnection);
                        },
                        answer(QMessageBox::Yes)});
    // The folder is passed with a trailing '/', and the rename still lands in the same folder.
    QVERIFY(
        ShowRenameDialog(nullptr, true, dir_->path() + QStringLiteral("/"), QStringLiteral("drawing.dwg")));
    QCOMPARE(script.done(), 4);
    QCOMPARE(question, QStringLiteral("文件后缀被修改，确定吗？"));
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("drawing.dxf"))));

    // Dropping and adding an extension both ask.
    for (const auto& [from, to] :
         {std::pair{"drawing.dxf", "drawing"}, std::pair{"drawing", "drawing.dwg"}}) {
        // Going from drawing.dxf to drawing drops the extension, and from drawing to drawing.dwg
        // adds one. Each asks once, so two steps run.
        ModalScript s({typeAndOk(QLatin1String(to)), answer(QMessageBox::Yes)});
        QVERIFY(ShowRenameDialog(nullptr, true, dir_->path(), QLatin1String(from)));
        QCOMPARE(s.done(), 2);
    }
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("drawing.dwg"))));
    // Takes the last suffix with its dot, in lower case: "a.B.DwG" gives ".dwg". A name without a
    // dot gives an empty string.
    QCOMPARE(TFrmRename::NameExtension(QStringLiteral("a.B.DwG")), QStringLiteral(".dwg"));
    QCOMPARE(TFrmRename::NameExtension(QStringLiteral("noext")), QString());
}

void TestShellServices::renameUnchangedOrRefused() {
    write(dir_->filePath(QStringLiteral("a.dwg")), "a");
    write(dir_->filePath(QStringLiteral("b.dwg")), "b");
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    {
        // Typing the unchanged name makes the function return false without any box.
        ModalScript s({typeAndOk(QStringLiteral("a.dwg"))});
        QVERIFY(!ShowRenameDialog(nullptr, true, dir_->path(), QStringLiteral("a.dwg")));
    }
    // An existing name and a name with '/' are refused with the reason; the
    // dialog stays, its name box keeping the focus.
    QString error1, error2, reason1, reason2;
    bool focusKept = false;
    ModalScript s({typeAndOk(QStringLiteral("b.dwg")), answer(QMessageBox::Ok, &error1, &reason1),
                   [&](QWidget* w) {
                       auto* dlg = qobject_cast<TFrmRename*>(w);
                       QVERIFY(dlg);
                       // Focus on the name box with its text selected lets the user retype at once
                       // after the error.
                       focusKept =
                           dlg->focusWidget() == dlg->EditNewName && dlg->EditNewName->hasSelectedText();
                       typeAndOk(QStringLiteral("sub/a.dwg"))(w);
                   },
                   answer(QMessageBox::Ok, &error2, &reason2), cancelRename()});
    // The script ends with Cancel, so the call returns false after both refusals.
    QVERIFY(!ShowRenameDialog(nullptr, true, dir_->path(), QStringLiteral("a.dwg")));
    QCOMPARE(s.done(), 5);
    QCOMPARE(error1, QStringLiteral("重命名错误"));
    QCOMPARE(error2, QStringLiteral("重命名错误"));
    QCOMPARE(reason1, QStringLiteral("已存在同名文件"));
    QCOMPARE(reason2, QStringLiteral("文件名不能包含 /"));
    QVERIFY(focusKept);
    QFile a(dir_->filePath(QStringLiteral("a.dwg"))), b(dir_->filePath(QStringLiteral("b.dwg")));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("a"));
    QCOMPARE(b.readAll(), QByteArray("b"));
    // Both refusals left the files untouched, and nothing was created in sub.
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("sub/a.dwg"))));

    // A name with raw bytes renames to its exact bytes.
    const QByteArray raw = EncodePath(dir_->path()) + "/\xc9\xe8\xbc\xc6.dwg";
    // The dialog is given the decoded text of the raw byte name. The rename must write those exact
    // bytes back, which access() checks.
    ModalScript r({typeAndOk(DecodePath("\xc9\xe8\xbc\xc6.dwg"))});
    QVERIFY(ShowRenameDialog(nullptr, true, dir_->path(), QStringLiteral("a.dwg")));
    QCOMPARE(::access(raw.constData(), F_OK), 0);
    ::unlink(raw.constData());
}

void TestShellServices::execLines_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("args");
    const QString p = QStringLiteral("/tmp/a b/图.dwg");
    const QString u = QStringLiteral("file:///tmp/a%20b/%E5%9B%BE.dwg");
    // %f and %F both give the plain path. %F gives a single path here because only one file is
    // passed.
    QTest::newRow("%f") << "viewer %f" << QStringList{"viewer", p};
    QTest::newRow("%F") << "viewer --new %F" << QStringList{"viewer", "--new", p};
    // %U and %u give a file URL with the space and non-ASCII bytes percent-encoded, even inside a
    // larger argument.
    QTest::newRow("%U") << "viewer %U" << QStringList{"viewer", u};
    QTest::newRow("%u inside an argument") << "viewer --open=%u" << QStringList{"viewer", "--open=" + u};
    QTest::newRow("quoted program") << "\"/opt/my app/v\" %f" << QStringList{"/opt/my app/v", p};
    QTest::newRow("quoted escapes") << "sh -c \"echo \\\"\\$x\\\"\" %f"
                                    << QStringList{"sh", "-c", "echo \"$x\"", p};
    // %% gives a lone percent sign. %d and %m are dropped with nothing left in their place.
    QTest::newRow("%% and dropped codes") << "v %% %d %m %f" << QStringList{"v", "%", p};
    // %i becomes the two arguments --icon and the icon name. %c becomes the application name.
    QTest::newRow("icon and name") << "v %i %c %f" << QStringList{"v", "--icon", "ic", "App", p};
    // An Exec line with no file code gets the path appended as the last argument.
    QTest::newRow("no file code") << "v --flag" << QStringList{"v", "--flag", p};
    QTest::newRow("code in quotes is literal") << "v \"%f\"" << QStringList{"v", "%f", p};
    QTest::newRow("unbalanced quote") << "v \"%f" << QStringList{};
}

void TestShellServices::execLines() {
    QFETCH(QString, exec);
    QFETCH(QStringList, args);
    DesktopApp app;
    app.exec = exec;
    app.icon = QStringLiteral("ic");
    app.name = QStringLiteral("App");
    QString error;
    QCOMPARE(DesktopApps::ExpandExec(app, QStringLiteral("/tmp/a b/图.dwg"), &error), args);
    QCOMPARE(error.isEmpty(), !args.isEmpty());
}

void TestShellServices::associations() {
    // The Name[zh_CN] value is expected as the display name, so the localized key is preferred
    // under the test's locale.
    installApp(QStringLiteral("declares.desktop"),
               QStringLiteral("Name=Declares\nName[zh_CN]=声明者\nExec=a %f\nMimeType=image/vnd.dwg;"));
    installApp(QStringLiteral("chosen.desktop"),
               QStringLiteral("Name=Chosen\nExec=b %f\nMimeType=text/plain;"));
    // removed, hidden and missing all declare the DWG type, but declares.desktop is still expected
    // as the default.
    installApp(QStringLiteral("removed.desktop"),
               QStringLiteral("Name=Removed\nExec=c %f\nMimeType=image/vnd.dwg;"));
    installApp(QStringLiteral("hidden.desktop"),
               QStringLiteral("Name=H\nExec=d %f\nHidden=true\nMimeType=image/vnd.dwg;"));
    installApp(QStringLiteral("missing.desktop"),
               QStringLiteral("Name=M\nExec=e %f\nTryExec=/nonexistent/e\nMimeType=image/vnd.dwg;"));
    QCOMPARE(DesktopApps::DefaultFor(QStringLiteral("image/vnd.dwg")).id, QStringLiteral("declares.desktop"));
    QCOMPARE(DesktopApps::DefaultFor(QStringLiteral("image/vnd.dwg")).name, QStringLiteral("声明者"));
    QVERIFY(DesktopApps::DefaultFor(QStringLiteral("application/x-nothing-here")).id.isEmpty());

    // gone.desktop does not exist and is skipped. chosen.desktop is listed first although it
    // declares only text/plain. removed.desktop is withdrawn for the type.
    write(xdg_->filePath(QStringLiteral("config/mimeapps.list")),
          "[Default Applications]\nimage/vnd.dwg=gone.desktop;chosen.desktop;\n"
          "[Removed Associations]\nimage/vnd.dwg=removed.desktop;\n");
    const QList<DesktopApp> apps = DesktopApps::ForMimeType(QStringLiteral("image/vnd.dwg"));
    QStringList ids;
    for (const DesktopApp& a : apps) ids.append(a.id);
    // hidden.desktop and missing.desktop are absent from the list as well as removed.desktop.
    QCOMPARE(ids, (QStringList{"chosen.desktop", "declares.desktop"}));
    // A type's parent counts: text/x-csrc is text/plain too.
    QCOMPARE(DesktopApps::DefaultFor(QStringLiteral("text/x-csrc")).id, QStringLiteral("chosen.desktop"));
}

void TestShellServices::launchPassesExactBytesWithoutShell() {
    const QString out = dir_->filePath(QStringLiteral("args.txt"));
    const QString script = dir_->filePath(QStringLiteral("record.sh"));
    // The script prints each argument on its own line into a .tmp file and then renames it. The
    // output file therefore appears only when complete, and polling never reads half of it.
    write(script,
          QStringLiteral(
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
              .arg(out)
              .toUtf8());
    QVERIFY(::chmod(EncodePath(script).constData(), 0755) == 0);
    DesktopApp app;
    app.id = QStringLiteral("rec.desktop");
    // The program path is quoted because the temporary folder could contain blanks.
    app.exec = u'"' + script + QStringLiteral("\" --x %f");
    // A name a shell would mangle, with bytes that are not UTF-8.
    const QString path = DecodePath(EncodePath(dir_->path()) + "/$(touch pwned) \xb8\xc4;.dwg");
    QString error;
    // Launch returns true once the program has started. The result file appears later, so it is
    // polled.
    QVERIFY2(DesktopApps::Launch(app, path, &error), qPrintable(error));
    QTRY_VERIFY(QFile::exists(out));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The recorded arguments must be exactly --x and the path's original bytes.
    QCOMPARE(f.readAll(), "--x\n" + EncodePath(path) + "\n");
    // No file named pwned may appear in the working directory. It would appear if the $(...) in
    // the name had been run by a shell.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));

    app.exec = QStringLiteral("/nonexistent/program %f");
    QVERIFY(!DesktopApps::Launch(app, path, &error));
    QVERIFY(!error.isEmpty());
    // A bare name not found on PATH fails the same way as a missing absolute path.
    app.exec = QStringLiteral("no-such-program-plendor %f");
    QVERIFY(!DesktopApps::Launch(app, path, &error));
}

void TestShellServices::openFileFallsBackToOpenWith() {
    const QString out = dir_->filePath(QStringLiteral("opened.txt"));
    const QString script = dir_->filePath(QStringLiteral("open.sh"));
    write(script,
          QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp'; mv '%1.tmp' '%1'\n").arg(out).toUtf8());
    QVERIFY(::chmod(EncodePath(script).constData(), 0755) == 0);
    // This application declares no MIME type, so it can only be offered among the other programs.
    installApp(QStringLiteral("other.desktop"), QStringLiteral("Name=Other\nExec=\"%1\" %f").arg(script));
    const QString file = dir_->filePath(QStringLiteral("plan.dwg"));
    write(file, "x");

    // No program for the type: the Open With dialog, declaring apps none,
    // the others listed; choosing one starts it.
    bool sawDialog = false;
    ModalScript choose({[&](QWidget* w) {
        auto* dlg = qobject_cast<TOpenWithDialog*>(w);
        QVERIFY(dlg);
        sawDialog = true;
        QListWidget* list = dlg->AppList();
        // Row 0 is a heading text, and the Open With dialog lists the applications after it. With
        // no declaring application, the first heading is the one for other programs.
        QCOMPARE(list->item(0)->text(), QStringLiteral("其他程序"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Other"));
        list->setCurrentRow(1);
        // accept is queued so it runs in the dialog's own event loop after the step returns.
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    }});
    ShellOpenFile(nullptr, file);
    QVERIFY(sawDialog);
    QTRY_VERIFY(QFile::exists(out));
    QFile::remove(out);

    // With an associated program it starts directly; no dialog.
    installApp(QStringLiteral("dwgviewer.desktop"),
               QStringLiteral("Name=DWG\nExec=\"%1\" %f\nMimeType=image/vnd.dwg;").arg(script));
    // Now that an application declares the type, ShellOpenFile starts it directly. The script's
    // first argument is the file path.
    ShellOpenFile(nullptr, file);
    QTRY_VERIFY(QFile::exists(out));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), file.toUtf8());

    // The dialog puts the programs that read drawings first.
    TOpenWithDialog dlg(file, DesktopApps::ForMimeType(QStringLiteral("image/vnd.dwg")), DesktopApps::All());
    // Built directly with the declaring applications and all applications. The CAD heading comes
    // first and the declaring program is preselected.
    QCOMPARE(dlg.AppList()->item(0)->text(), QStringLiteral("CAD 程序"));
    QCOMPARE(dlg.AppList()->item(1)->text(), QStringLiteral("DWG"));
    QCOMPARE(dlg.Chosen().id, QStringLiteral("dwgviewer.desktop"));
}

void TestShellServices::openWithProposesCadProgramsFirst() {
    const QString file = dir_->filePath(QStringLiteral("plan.dwg"));
    write(file, "x");
    // An image viewer that claims DWG among its image types, set as the default.
    installApp(QStringLiteral("pictures.desktop"),
               QStringLiteral("Name=Pictures\nExec=p %f\nCategories=Graphics;RasterGraphics;Viewer;\n"
                              "MimeType=image/png;image/vnd.dwg;"));
    write(xdg_->filePath(QStringLiteral("config/mimeapps.list")),
          "[Default Applications]\nimage/vnd.dwg=pictures.desktop;\n");
    installApp(QStringLiteral("editor.desktop"),
               QStringLiteral("Name=Editor\nExec=e %f\nMimeType=text/plain;"));
    // An image viewer is not used as the default for drawings, even when it declares the type and
    // is set as the default in mimeapps.list.
    QVERIFY(DesktopApps::DefaultFor(QStringLiteral("image/vnd.dwg")).id.isEmpty());
    {
        // Nothing proposed: the user picks; the image viewer is only among the others.
        TOpenWithDialog dlg(file, DesktopApps::ForMimeType(QStringLiteral("image/vnd.dwg")),
                            DesktopApps::All());
        QCOMPARE(dlg.AppList()->item(0)->text(), QStringLiteral("其他程序"));
        // Nothing is preselected, so the user must choose.
        QVERIFY(dlg.Chosen().id.isEmpty());
    }
    // A CAD program, even one that names no DWG type, comes first and is proposed.
    installApp(
        QStringLiteral("cad.desktop"),
        QStringLiteral("Name=Plans\nExec=c %f\nCategories=Graphics;Engineering;\nMimeType=image/vnd.dxf;"));
    // cad.desktop declares only the DXF type, but its Engineering category puts it under the CAD
    // heading and makes it the proposed choice.
    TOpenWithDialog dlg(file, DesktopApps::ForMimeType(QStringLiteral("image/vnd.dwg")), DesktopApps::All());
    QCOMPARE(dlg.AppList()->item(0)->text(), QStringLiteral("CAD 程序"));
    QCOMPARE(dlg.AppList()->item(1)->text(), QStringLiteral("Plans"));
    QCOMPARE(dlg.Chosen().id, QStringLiteral("cad.desktop"));
    // The Viewer and RasterGraphics categories mark pictures.desktop as an image viewer.
    QVERIFY(DesktopApps::IsImageViewer(
        *DesktopApps::Find(DesktopApps::All(), QStringLiteral("pictures.desktop"))));
    // Other files keep their own default.
    QCOMPARE(DesktopApps::DefaultFor(QStringLiteral("image/png")).id, QStringLiteral("pictures.desktop"));
}

void TestShellServices::propertiesOfFileAndFolder() {
    const QString file = dir_->filePath(QStringLiteral("a.dwg"));
    write(file, "12345");
    QVERIFY(::chmod(EncodePath(file).constData(), 0640) == 0);
    {
        TPropertiesDialog dlg(file);
        QCOMPARE(dlg.Value(QStringLiteral("名称:")), QStringLiteral("a.dwg"));
        QCOMPARE(dlg.Value(QStringLiteral("位置:")), dir_->path());
        QCOMPARE(dlg.Value(QStringLiteral("大小:")), QStringLiteral("5 字节"));
        // Mode 0640 is shown as rwx letters followed by the octal value.
        QCOMPARE(dlg.Value(QStringLiteral("权限:")), QStringLiteral("rw-r----- (0640)"));
        QVERIFY(dlg.Value(QStringLiteral("类型:")).contains(QStringLiteral("image/vnd.dwg")));
        QVERIFY(!dlg.Value(QStringLiteral("修改时间:")).isEmpty());
        QVERIFY(!dlg.Value(QStringLiteral("所有者:")).isEmpty());
    }
    const QString folder = dir_->filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/g")));
    write(folder + QStringLiteral("/x"), QByteArray(1000, 'x'));
    write(folder + QStringLiteral("/g/y"), QByteArray(2000, 'y'));
    QVERIFY(::symlink("/usr", EncodePath(folder + QStringLiteral("/g/link")).constData()) == 0);
    // The tree under f holds x (1000 bytes), the folder g, g/y (2000 bytes) and the link g/link.
    TPropertiesDialog dlg(folder);
    QCOMPARE(dlg.Value(QStringLiteral("类型:")), QStringLiteral("文件夹"));
    // Polled until SizeDone, because the folder sum finishes later than the dialog's construction.
    QTRY_VERIFY(dlg.SizeDone());
    // The link counts as an item, its target is not walked.
    QVERIFY(dlg.Value(QStringLiteral("大小:")).startsWith(QStringLiteral("2.93 KB (3,004 字节)")));
    QVERIFY2(dlg.Value(QStringLiteral("大小:")).contains(QStringLiteral("3 个文件，1 个文件夹")),
             qPrintable(dlg.Value(QStringLiteral("大小:"))));
    // Closing while the sum runs does not wait for the whole tree.
    std::atomic_bool stop(true);
    // With the stop flag already set, SumFolder returns without walking all of /usr and reports
    // the sum as incomplete.
    QVERIFY(!SumFolder(QStringLiteral("/usr"), &stop).complete);
}

void TestShellServices::propertiesShowLongNamesWhole() {
    // No blank to wrap at: the name still shows whole, on more lines.
    const QString name =
        QStringLiteral("sample_AC1014_ground_floor_plan_with_all_the_details_revision_3.dwg");
    write(dir_->filePath(name), "x");
    TPropertiesDialog dlg(dir_->filePath(name));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.Value(QStringLiteral("名称:")), name);
    QLabel* value = nullptr;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->text().remove(QChar(0x200B)) == name && l->wordWrap()) value = l;
    QVERIFY(value);
    const QFontMetrics fm(value->font());
    QVERIFY(fm.horizontalAdvance(name) > value->width());                    // too long for one line...
    QVERIFY(value->heightForWidth(value->width()) >= 2 * fm.lineSpacing());  // ...so it wraps
    // The label is at least as tall as the wrapped text needs, so no line is clipped.
    QVERIFY(value->height() >= value->heightForWidth(value->width()));       // and every line is shown
}

QTEST_MAIN(TestShellServices)
#include "tst_shell_services.moc"
