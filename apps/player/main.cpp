// quarvel-host: opens the control on a problem file or a course server's content.
//
//   quarvel-host [options] [Name=Value ...]
//     Name=Value        a parameter of the control, as a page's <param> gives it
//                       (Source=examples/sample-problem.xml, SubmitURL=..., EventMode=true);
//                       GetNavigationListURL=URL wants GetExerciseURL=URL, where its items are
//                       asked for
//     --page FILE       takes the parameters from the <param> elements of the page's <object>
//                       (given Name=Value arguments come after them and win)
//     --lib FILE        the control library (default: libquarvel.so beside this program)
//     --script FILE     console lines to run once the parameters are loaded
//     --evt NAME=TEXT   answers the host event evt://NAME with TEXT (with EventMode=true, once
//                       the page calls EventModeInitPlayer())
//     LocalAssignment=FILE  opens an assignment from a folder: the navigation list FILE whose
//                       items name their problem files (bare names beside it) by "idalias"
//     --screenshot FILE saves a picture of the window once the problem shows, then exits
//     --print-to FILE   the print dialog prints to the PDF file FILE (needs no display)
//     --help
// Every event of the control is printed as a line "event Name(args)"; lines typed into the
// console (or read from standard input) call members: "ProblemType()", "LoadProblem("x.xml")",
// "ShowPrint = false", "quit". Without a window the lines come from standard input, a terminal
// too, and its end ends the run as "quit" does.
#include "DialogAnswers.h"
#include "PlayerHost.h"
#include "QuitSignals.h"
#include "StartChecks.h"
#include "WindowSystemTrial.h"
#include "platform/LocalFiles.h"
#include "platform/printing/SystemPaper.h"
#include "platform/ui/EventLoop.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace rir;

namespace {

// What the player reads of its own inputs at the most; past that it refuses them with the
// reason (README: "Limits").
constexpr qint64 MaxPageBytes = 16 * 1024 * 1024;
constexpr qint64 MaxScriptBytes = 16 * 1024 * 1024;

// The exit status of a run that did not do what it was asked; every start-up mistake of the
// player's own (an option, a parameter, a page or script that cannot be read) ends with it too.
constexpr int RunFailed = 1;

void usage(FILE* to)
{
    std::fputs("usage: quarvel-host [--page FILE] [--lib FILE] [--script FILE] [--evt NAME=TEXT]\n"
               "                    [--screenshot FILE] [--print-to FILE.pdf] [Name=Value ...]\n"
               "       an option's value may also follow it after an equals sign: --page=FILE\n",
               to);
}

void help()
{
    usage(stdout);
    std::fputs("\n"
               "  Name=Value          a parameter of the control, as a page's <param> gives it:\n"
               "                      Source=examples/sample-problem.xml (a file, relative to the folder\n"
               "                      the player is started in, or a URL), SubmitURL=..., EventMode=true;\n"
               "                      names are compared without regard to case\n"
               "  GetNavigationListURL=URL GetExerciseURL=URL\n"
               "                      a course server's navigation list, and the address its items are\n"
               "                      asked for (with exerciseId=N, or item=N for a test or homework)\n"
               "  LocalAssignment=FILE  an assignment served from a folder: the navigation list FILE whose\n"
               "                      items name their problem files (bare names beside it) by \"idalias\"\n"
               "  --page FILE         the parameters of the <param> elements of the page's <object>\n"
               "                      (Name=Value arguments come after them and win; relative URLs are\n"
               "                      read from the page's folder)\n"
               "  --lib FILE          the control library (default: libquarvel.so beside the player)\n"
               "  --script FILE       console lines to run once the parameters are loaded\n"
               "  --evt NAME=TEXT     answers the host event evt://NAME with TEXT: with EventMode=true\n"
               "                      the control asks nothing until the page calls\n"
               "                      EventModeInitPlayer() (a --script line, or the console)\n"
               "  --screenshot FILE   saves a picture of the window (drawn offscreen, no display needed)\n"
               "                      once the content shows, then exits; when no problem shows it\n"
               "                      saves nothing (an earlier FILE stays) and exits with 1; a quit in\n"
               "                      the --script ends the run once the picture is saved\n"
               "  --print-to FILE.pdf the print dialog is answered by printing to the PDF file FILE (a\n"
               "                      relative name is taken from the folder the player is started in),\n"
               "                      so PrintProblem(\"\") and PrintFull(\"\") print without a display;\n"
               "                      FILE is a PDF whatever its name, and must be a regular file or a\n"
               "                      new one; a run prints to it once: a second print, which would\n"
               "                      replace the first, fails naming the file; the run exits with 1\n"
               "                      when a print failed, was refused or printed nothing\n"
               "  --help              this text\n"
               "\n"
               "Every event of the control is printed as a line (event OnProblemLoaded()). Lines typed\n"
               "into the console under the window, or read from standard input, call members:\n"
               "ProblemType(), LoadProblem(\"x.xml\"), ShowPrint = false; help lists the members,\n"
               "quit ends the player. Without a window (offscreen, --print-to without a display) the\n"
               "lines come from standard input, a terminal too, and its end (Ctrl+D) ends the run as\n"
               "quit does.\n"
               "\n"
               "Exit status: 0 when the run did what it was asked; 1 for a mistake at start (an option,\n"
               "a parameter the log names with error:, a page or script that cannot be read), content\n"
               "that did not load, a screenshot not saved, a print that failed or printed nothing, a\n"
               "console line that failed (of a script, a pipe or the window's console), a result that\n"
               "could not be posted, or an item's saved work that could not be read. A Cancel in a\n"
               "dialog the student opened from the window fails nothing.\n",
               stdout);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "quarvel-host: %s\n", message.toUtf8().constData());
    return RunFailed;
}

// The options that take a value: the argument after them (--page FILE), or the text after an
// equals sign in the same argument (--page=FILE).
constexpr std::string_view ValueOptions[] = {"--lib", "--page", "--script", "--screenshot", "--print-to", "--evt"};

bool takesValue(std::string_view option)
{
    return std::find(std::begin(ValueOptions), std::end(ValueOptions), option) != std::end(ValueOptions);
}

// One option of the command line: its name, and its value when the argument holds it
// (--page=FILE); an argument that is no option taking a value is its own name.
struct OptionArgument {
    std::string_view name;
    std::optional<std::string_view> value;
};

OptionArgument splitOption(std::string_view a)
{
    if (a.starts_with("--"))
        if (const std::size_t eq = a.find('='); eq != std::string_view::npos && takesValue(a.substr(0, eq)))
            return {a.substr(0, eq), a.substr(eq + 1)};
    return {a, std::nullopt};
}

// Steps over the value of the option at argv[i] when it is the next argument.
void skipValue(const OptionArgument& option, int& i)
{
    if (!option.value && takesValue(option.name))
        ++i;
}

// Whether the arguments ask for the usage. Read before the window system is asked for, so the
// usage needs no display.
bool asksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const OptionArgument a = splitOption(argv[i]);
        if (a.name == "--help" || a.name == "-h")
            return true;
        // The value of an option that takes one is not an option itself.
        skipValue(a, i);
    }
    return false;
}

// Whether something listens at the local socket `path` (a display server's).
bool socketListens(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return true; // not a name this check can try
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return listens;
}

// Where the local X display named in DISPLAY (":1", "unix:1.0") would listen when its server is
// gone; empty when it is not such a display, or something listens there.
QString deadXDisplaySocket()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    if (display.isEmpty() || colon < 0)
        return QString();
    const QByteArray host = display.left(colon);
    if (!host.isEmpty() && host != "unix")
        return QString();
    QByteArray number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    number.toUInt(&ok);
    if (!ok)
        return QString();
    const std::string socket = "/tmp/.X11-unix/X" + number.toStdString();
    return socketListens(socket) ? QString() : QString::fromStdString(socket);
}

// The same for WAYLAND_DISPLAY (a name inside XDG_RUNTIME_DIR, or a whole path): why it cannot
// be there, empty when something may listen.
QString deadWaylandSocket()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("XDG_RUNTIME_DIR, where it would be, is not set");
        path = runtime + '/' + name;
    }
    if (socketListens(path.toStdString()))
        return QString();
    return QStringLiteral("no display server listens at %1").arg(QString::fromLocal8Bit(path));
}

// Why no window can be opened on the displays DISPLAY and WAYLAND_DISPLAY name, once the window
// system failed to open them: each one named, with what is known of it (no server listens where
// it would, else what the window system said).
QString displaysNotOpened(const QString& windowSystemSaid)
{
    const QString said = windowSystemSaid.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(windowSystemSaid);
    QStringList why;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        const QString socket = deadXDisplaySocket();
        why << QStringLiteral("the display %1 that DISPLAY names cannot be opened%2")
                   .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")),
                        socket.isEmpty() ? said : QStringLiteral(" (no display server listens at %1)").arg(socket));
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        const QString socket = deadWaylandSocket();
        why << QStringLiteral("the display %1 that WAYLAND_DISPLAY names cannot be opened%2")
                   .arg(QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY")),
                        socket.isEmpty() ? said : QStringLiteral(" (%1)").arg(socket));
    }
    return why.join(QStringLiteral("; "));
}

// Why the run has no display to open its window on: none is named, a display named cannot be
// opened, or the window system named is not there or cannot start. Set by chooseWindowSystem.
QString g_noDisplay;

bool isPlatformOption(std::string_view name)
{
    return name == "-platform" || name == "--platform";
}

// Takes a -platform argument (and its value) out of the arguments Qt reads.
void dropPlatformArgument(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (isPlatformOption(argv[i])) {
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    argc = kept;
}

// The window system the run needs, chosen and tried before Qt starts one (a run from the shell
// needs no wrapper for it): a screenshot is rendered offscreen, as is a print to a file when no
// display is named. Any other run asks the window system itself whether its window can be made
// (tryWindowSystem): a window system named by QT_QPA_PLATFORM or -platform, else the display
// that DISPLAY or WAYLAND_DISPLAY names. When it cannot, the run is refused in a line
// (refuseWithoutDisplay) rather than left to the window system's abort: it starts offscreen, so
// that the mistakes in the player's own arguments are said first, and answers true.
bool chooseWindowSystem(int& argc, char** argv)
{
    bool screenshot = false, printing = false, platformArgument = false;
    QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    for (int i = 1; i < argc; ++i) {
        const OptionArgument a = splitOption(argv[i]);
        if (isPlatformOption(a.name)) {
            platformArgument = true;
            platform = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
            ++i;
            continue;
        }
        screenshot = screenshot || a.name == "--screenshot";
        printing = printing || a.name == "--print-to";
        skipValue(a, i);
    }
    const bool platformNamed = platformArgument || !platform.isEmpty();
    const bool displayNamed = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!platformNamed && (screenshot || (printing && !displayNamed))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return false;
    }
    if (!platformNamed && !displayNamed) {
        g_noDisplay = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else {
        const player::WindowSystemTrial trial = player::tryWindowSystem(argc, argv);
        if (trial.opens)
            return false;
        const QString where = platformArgument ? QStringLiteral("-platform") : QStringLiteral("QT_QPA_PLATFORM");
        if (!platformNamed)
            g_noDisplay = displaysNotOpened(trial.said);
        else if (trial.said.contains(QLatin1String("Could not find the Qt platform plugin")))
            g_noDisplay = QStringLiteral("%1 names the window system \"%2\", which is not here (those here: %3)")
                              .arg(where, platform, trial.available);
        else
            g_noDisplay = QStringLiteral("the window system \"%1\" that %2 names cannot be started%3")
                              .arg(platform, where,
                                   trial.said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(trial.said));
    }
    dropPlatformArgument(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

int refuseWithoutDisplay()
{
    std::fprintf(stderr, "quarvel-host: there is no display to open the window on: %s. Without one:\n",
                 g_noDisplay.toLocal8Bit().constData());
    std::fputs(
               "  QT_QPA_PLATFORM=offscreen quarvel-host ...  runs with no window: console lines come from\n"
               "                                             standard input (a pipe or this terminal), and\n"
               "                                             --print-to FILE prints\n"
               "  quarvel-host --screenshot FILE ...          saves a picture of the window\n"
               "  xvfb-run -a quarvel-host ...                a real window on a virtual display\n",
               stderr);
    return RunFailed;
}

// The player's options; the arguments that are none are the control's Name=Value parameters.
struct Options {
    QString libPath, pagePath, scriptPath, screenshotPath, printPath;
    QStringList paramArgs;
    QHash<QString, QString> answers; // of --evt, by event name
};

// Reads the options after the program's name. Answers the exit code when the command line is
// wrong (an unknown option, an option without its value), with the usage.
std::optional<int> readOptions(const QStringList& args, Options& o)
{
    o.libPath = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libquarvel.so"));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const std::string whole = args[i].toStdString();
        const OptionArgument option = splitOption(whole);
        const QString a = QString::fromStdString(std::string(option.name));
        if (takesValue(option.name) && (option.value ? option.value->empty() : i + 1 >= args.size())) {
            std::fprintf(stderr, "quarvel-host: %s wants a value\n", a.toUtf8().constData());
            usage(stderr);
            return RunFailed;
        }
        // The text after the equals sign, or the next argument.
        auto value = [&]() -> QString {
            return option.value ? QString::fromStdString(std::string(*option.value)) : args[++i];
        };
        if (a == u"--lib") {
            o.libPath = value();
        } else if (a == u"--page") {
            o.pagePath = value();
            if (const QUrl url(o.pagePath); url.isLocalFile())
                o.pagePath = url.toLocalFile();
        } else if (a == u"--script") {
            o.scriptPath = value();
        } else if (a == u"--screenshot") {
            o.screenshotPath = value();
        } else if (a == u"--print-to") {
            o.printPath = QFileInfo(value()).absoluteFilePath();
        } else if (a == u"--evt") {
            const QString v = value();
            const qsizetype eq = v.indexOf(u'=');
            if (eq <= 0)
                return fail(QStringLiteral("--evt wants NAME=TEXT, not \"%1\"").arg(v));
            o.answers.insert(v.left(eq), v.mid(eq + 1));
        } else if (a.startsWith(u"--") || (a.startsWith(u'-') && !a.contains(u'='))) {
            std::fprintf(stderr, "quarvel-host: unknown option %s\n", args[i].toUtf8().constData());
            usage(stderr);
            return RunFailed;
        } else {
            o.paramArgs.append(a);
        }
    }
    return std::nullopt;
}

// The control's parameters: those of the page's <param> elements (`pageCount` of them), then the
// Name=Value arguments; relative URLs are read from the page's folder, or else from the current
// one. Answers why they could not be read, empty when they were.
QString readParams(const Options& o, com::ParamList& params, qsizetype& pageCount, QString& baseUrl)
{
    baseUrl = QUrl::fromLocalFile(QDir::currentPath() + u'/').toString();
    if (!o.pagePath.isEmpty()) {
        const QString& pagePath = o.pagePath;
        // A page is a local file (a file: URL is taken as its path by readOptions).
        if (QUrl(pagePath).scheme().size() > 1)
            return QStringLiteral("cannot read the page %1: a page is read from a local file, not from an address "
                                  "(save the page, and give its file: --page page.html)")
                .arg(pagePath);
        // A pipe or device would keep the player waiting before its window shows.
        QByteArray page;
        if (const QString reason = files::readRegularFile(pagePath, MaxPageBytes, page); !reason.isEmpty())
            return QStringLiteral("cannot read the page: %1").arg(reason);
        bool hasObject = false;
        params = com::parseObjectParams(QString::fromUtf8(page), &hasObject);
        if (!hasObject)
            return QStringLiteral("the page %1 has no <object> element, so it gives no parameters (they are the "
                                  "<param name=\"...\" value=\"...\"> elements inside its <object>)")
                .arg(pagePath);
        pageCount = params.size();
        baseUrl = QUrl::fromLocalFile(QFileInfo(pagePath).absoluteFilePath()).toString();
    }
    QStringList rejected;
    params += com::parseNameValueArgs(o.paramArgs, &rejected);
    if (!rejected.isEmpty())
        return QStringLiteral("a parameter is Name=Value, not \"%1\"").arg(rejected.first());
    return QString();
}

// Relative names are read from the folder of what gave them: the page's from the page's folder,
// an argument's from the folder the player is started in. The control reads every relative
// address against the page, so an argument's relative file name given beside a page is made
// whole here; the player's own LocalAssignment is read by the player, so a page's is made whole
// against the page's folder.
void readRelativeNamesFromTheirFolders(com::ParamList& params, qsizetype pageCount, const QString& pagePath)
{
    if (pagePath.isEmpty())
        return;
    static const QLatin1StringView addresses[] = {
        QLatin1StringView("Source"), QLatin1StringView("GetNavigationListURL"), QLatin1StringView("GetExerciseURL"),
        QLatin1StringView("GetResultsURL"), QLatin1StringView("GetPrintQuestionHeaderURL")};
    const QDir pageFolder = QFileInfo(pagePath).absoluteDir();
    for (qsizetype i = 0; i < params.size(); ++i) {
        auto& [name, value] = params[i];
        // A name with a scheme (http:, file:, evt:) or a whole path stands as it is.
        if (value.isEmpty() || !QUrl(value).scheme().isEmpty() || QDir::isAbsolutePath(value))
            continue;
        const bool assignment = name.compare(QLatin1String("LocalAssignment"), Qt::CaseInsensitive) == 0;
        if (i < pageCount && assignment)
            value = pageFolder.absoluteFilePath(value);
        else if (i >= pageCount && !assignment &&
                 std::any_of(std::begin(addresses), std::end(addresses),
                             [&](QLatin1StringView a) { return name.compare(a, Qt::CaseInsensitive) == 0; }))
            value = QDir::current().absoluteFilePath(value);
    }
}

// Takes the player's own parameter out of the control's: an assignment served from a folder
// (the last one given).
QString takeLocalAssignment(com::ParamList& params)
{
    const auto isAssignment = [](const com::ParamList::value_type& p) {
        return p.first.compare(QStringLiteral("LocalAssignment"), Qt::CaseInsensitive) == 0;
    };
    QString assignment;
    for (qsizetype i = params.size() - 1; i >= 0 && assignment.isEmpty(); --i)
        if (isAssignment(params[i]))
            assignment = params[i].second;
    params.removeIf(isAssignment);
    return assignment;
}

// The console lines of a script file; answers why it could not be read, empty when it was.
QString readScript(const QString& path, QStringList& lines)
{
    QByteArray script;
    if (const QString reason = files::readRegularFile(path, MaxScriptBytes, script); !reason.isEmpty())
        return QStringLiteral("cannot read the script: %1").arg(reason);
    lines = QString::fromUtf8(script).split(u'\n');
    return QString();
}

// Saves the window's picture to `path` in the format its extension names; answers why it was
// not saved (a missing folder, a folder or device in its place, an extension that names no
// picture format, a full disk), empty when it was. The file takes the place of `path` only
// once it is complete.
QString savePicture(const QPixmap& picture, const QString& path)
{
    // Only a regular file is written over: a folder, a pipe or a device is refused.
    if (struct stat st {}; ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        QStringList known;
        for (const char* f : {"png", "jpg", "bmp", "ppm"})
            if (QImageWriter::supportedImageFormats().contains(f))
                known << QString::fromLatin1(f);
        return QStringLiteral("the name's extension names no picture format (use .%1)")
            .arg(known.join(QStringLiteral(", .")));
    }
    files::WholeFileWriter file(path);
    if (const QString why = file.Open(); !why.isEmpty())
        return QStringLiteral("the file cannot be written: %1").arg(why);
    // Encoded in memory first: a write to the file that fails (a full disk, the size limit) is
    // said once, with its reason, and not by the encoder as well.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format);
    if (!writer.write(picture.toImage()))
        return QStringLiteral("the picture could not be written: %1").arg(writer.errorString());
    if (file.write(encoded.data()) != encoded.size())
        return QStringLiteral("the picture could not be written: %1").arg(file.Failure());
    if (const QString why = file.Commit(); !why.isEmpty())
        return QStringLiteral("the file could not be written: %1").arg(why);
    return QString();
}

// How long a screenshot run waits for its problem, from the moment the content is asked for.
constexpr int ScreenshotWaitMs = 20000;

// Says why the screenshot run saved no picture, and fails the run.
void sayScreenshotNotSaved(player::PlayerHost& host, const QString& why, const QString& path)
{
    host.runFailures().screenshot = true;
    std::fprintf(stderr, "quarvel-host: %s\nquarvel-host: no screenshot was saved to %s\n", why.toUtf8().constData(),
                 path.toUtf8().constData());
}

QString noProblemInTime()
{
    return QStringLiteral("no problem was shown within %1 s").arg(ScreenshotWaitMs / 1000);
}

// Gives up a screenshot run whose content has not come once its wait is over, also while the
// first download still waits for a server (a wait that would otherwise run its own minute):
// the run then ends as a quit ends it, and fails. `started` is set once the picture's own
// wait (saveScreenshotOnceShown) has begun, which then keeps the same time.
void giveUpScreenshotInTime(QApplication& app, player::PlayerHost& host, const QString& path, const bool& started)
{
    QTimer::singleShot(ScreenshotWaitMs, &app, [&host, &path, &started] {
        if (started || host.problemLoaded() || !host.loadError().isEmpty())
            return;
        sayScreenshotNotSaved(host, noProblemInTime(), path);
        host.OnQuit();
    });
}

// Waits for the problem until `clock` (started when the content was asked for) reaches the
// screenshot run's wait, lets the layout settle, saves a picture of the window to `path` and
// ends the run. When no problem shows (the content did not load, `cannotShow` says why none
// can, or none came in time) nothing is saved, an earlier file of that name stays as it was,
// and the run fails; so it does when the picture could not be saved.
void saveScreenshotOnceShown(QApplication& app, player::PlayerHost& host, const QString& path,
                             const QString& cannotShow, const QElapsedTimer& clock)
{
    // The timer outlives this call: its handler keeps its own pointer.
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&app, &host, &path, &cannotShow, &clock, poll] {
        if (!host.problemLoaded() && host.loadError().isEmpty() && cannotShow.isEmpty() &&
            clock.elapsed() < ScreenshotWaitMs)
            return;
        poll->stop();
        QTimer::singleShot(300, &app, [&app, &host, &path, &cannotShow] {
            QString why;
            if (!host.loadError().isEmpty())
                why = QStringLiteral("the content did not load: ") + host.loadError();
            else if (!host.problemLoaded())
                why = cannotShow.isEmpty() ? noProblemInTime() : QStringLiteral("no problem can be shown: ") + cannotShow;
            if (!why.isEmpty()) {
                sayScreenshotNotSaved(host, why, path);
            } else if (const QString unsaved = savePicture(host.grab(), path); !unsaved.isEmpty()) {
                host.runFailures().screenshot = true;
                std::fprintf(stderr, "quarvel-host: cannot save %s: %s\n", path.toUtf8().constData(),
                             unsaved.toUtf8().constData());
            } else {
                host.print(QStringLiteral("screenshot saved: %1").arg(path));
            }
            app.exit(0);
        });
    });
    poll->start(100);
}

// The player's own folder of temporary files, inside the system's: every temporary file of
// the run (the copies of downloaded content, print folders) goes there, so that a player ended
// at once by a signal can still remove them all. Removed when the run ends.
class PrivateTempFolder {
public:
    PrivateTempFolder()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/quarvel-host-XXXXXX"));
        if (::mkdtemp(pattern.data())) {
            m_path = QFile::decodeName(pattern);
            qputenv("TMPDIR", pattern);
            // A session without a runtime folder of its own (a run from a service, over ssh,
            // offscreen) gets one here, private as the system's would be, rather than a
            // warning of the window system at every start.
            if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
                const QByteArray runtime = pattern + "/runtime";
                if (::mkdir(runtime.constData(), 0700) == 0)
                    qputenv("XDG_RUNTIME_DIR", runtime);
            }
        }
    }
    ~PrivateTempFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    QString path() const { return m_path; }

private:
    QString m_path;
};

// Messages of the window system that say nothing about the run: the offscreen platform's
// notes that it cannot pass a window's size hints on, and that it has no stacking of windows to
// raise one in (Qt raises a tool window as it shows it, the control a window it brings to the
// front). Every other message goes on as before.
QtMessageHandler g_nextHandler = nullptr;

void windowSystemNoiseFilter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String("does not support propagateSizeHints()")) ||
                                 message == QLatin1String("This plugin does not support raise()")))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

void installWindowSystemNoiseFilter()
{
    g_nextHandler = qInstallMessageHandler(windowSystemNoiseFilter);
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv)) {
        help();
        return 0;
    }
    rir::ui::preferQtEventLoop();
    // A file that reaches the size limit of the process (ulimit -f) fails its write, which
    // says so (a print, a screenshot), rather than ending the player without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const bool noDisplay = chooseWindowSystem(argc, argv);
    const PrivateTempFolder temp;
    installWindowSystemNoiseFilter();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarvel-host"));
    // The control tells a loop above this one (whoever opened it) from the player's own.
    rir::ui::recordHostMainLoop(app);
    Options options;
    if (const std::optional<int> exitCode = readOptions(QApplication::arguments().mid(1), options))
        return *exitCode;

    com::ParamList params;
    qsizetype pageCount = 0;
    QString baseUrl;
    if (const QString error = readParams(options, params, pageCount, baseUrl); !error.isEmpty())
        return fail(error);
    QStringList script;
    if (!options.scriptPath.isEmpty()) {
        if (const QString error = readScript(options.scriptPath, script); !error.isEmpty())
            return fail(error);
    }
    const player::StartReport road = player::checkStart(
        {params, pageCount, QUrl(baseUrl), std::any_of(script.begin(), script.end(), player::opensContent)});
    readRelativeNamesFromTheirFolders(params, pageCount, options.pagePath);
    const QString assignment = takeLocalAssignment(params);

    player::PlayerHost host;
    host.EventAnswers = options.answers;
    // Dialogs nobody can answer (no display, or a screenshot run) get their default answer,
    // so a run always ends; with --print-to the print dialog prints to that file.
    player::DialogAnswers dialogs([&host](const QString& line) { host.print(line); });
    const QString platform = QGuiApplication::platformName();
    const bool noWindow = platform == u"offscreen" || platform == u"minimal";
    const bool screenshot = !options.screenshotPath.isEmpty();
    dialogs.AnswerAll = screenshot || noWindow;
    dialogs.PrintFile = options.printPath;
    if (!options.printPath.isEmpty()) {
        host.PrintsToFile = [&dialogs] { return dialogs.PrintsToFile; };
        host.PrintsRefused = [&dialogs] { return dialogs.PrintsRefused; };
        host.LastDialogText = [&dialogs] { return dialogs.LastMessage; };
    }
    app.installEventFilter(&dialogs);
    bool quitting = false;
    bool looping = false;
    // Quitting closes the window, which closes the control first: its results posted at
    // closing reach the server before the event loop ends. A script's "quit", before the loop
    // runs, closes the control after the script (shutDown below), with nothing pending that
    // would end the waits of its posts.
    host.OnQuit = [&] {
        if (quitting)
            return;
        quitting = true;
        // Also when the quit comes inside a wait of the control's (a download while the
        // content opens): the wait is cut, and the posts at closing get their time. Nobody
        // may be at the screen: the control asks nobody from now on.
        host.beginClosing(true);
        // Before the loop runs, the control is closed after the script's lines.
        if (looping)
            QTimer::singleShot(0, &host, [&host] { host.close(); });
    };
    host.OnClosed = [&] {
        quitting = true;
        if (looping)
            app.exit(0);
    };
    // A logout, Ctrl+C or a closed terminal closes the player as "quit" does.
    player::installQuitSignals(&app, [&host] { host.runLine(QStringLiteral("quit")); }, temp.path());
    if (!host.loadControl(options.libPath, baseUrl))
        return fail(host.error());
    // The arguments are all right: only the display is missing.
    if (noDisplay)
        return refuseWithoutDisplay();
    // The console is read from the start, its window line and standard input alike: lines
    // wait until the content is open and the script has run, but a quit during the first
    // download is taken there. Without a window standard input is the only console, a
    // terminal too, and its end ends the run as a quit after its last line does.
    host.console().hold();
    if (!screenshot && !isatty(STDIN_FILENO)) {
        host.readStandardInput(noWindow);
    } else if (!screenshot && noWindow) {
        // A terminal in the background would stop the player at its first read.
        if (const pid_t foreground = ::tcgetpgrp(STDIN_FILENO); foreground != -1 && foreground != ::getpgrp()) {
            if (script.isEmpty())
                return fail(QStringLiteral("there is no window, and the terminal belongs to another job: give the "
                                           "console lines with --script FILE (ending with quit)"));
        } else {
            host.print(QStringLiteral("No window: console lines are read from this terminal (help lists the "
                                      "members; quit or Ctrl+D ends the run)."));
            host.readStandardInput(true);
        }
    }
    host.show();
    if (!assignment.isEmpty() && !host.serveAssignment(assignment, params))
        return fail(host.error());
    // What the control will not use is said before it opens anything.
    host.startMistakes(road.mistakes);
    host.print(road.notes);
    // Paper named by a name no print knows: said before anything prints on another paper.
    if (const QString paper = UnknownPaperSizeLine(); !paper.isEmpty())
        host.print(paper);
    // A screenshot run reads no console: a control that waits for the page waits for good.
    QString cannotShow = road.nothingCanShow;
    if (cannotShow.isEmpty() && !road.waitsForThePage.isEmpty() && screenshot)
        cannotShow = road.waitsForThePage + QStringLiteral(", and no line of the --script calls it");
    else if (!road.waitsForThePage.isEmpty())
        host.print(road.waitsForThePage + QStringLiteral("; waiting for it at the console"));
    QElapsedTimer screenshotClock;
    bool screenshotWaitStarted = false;
    if (screenshot) {
        screenshotClock.start();
        giveUpScreenshotInTime(app, host, options.screenshotPath, screenshotWaitStarted);
    }
    if (!host.start(params))
        return fail(host.error());
    if (!assignment.isEmpty())
        host.runForStart(QStringLiteral("EventModeInitPlayer()"), QStringLiteral("the assignment did not open"));

    for (const QString& line : script) {
        if (quitting)
            break;
        // In a screenshot run the script's quit waits for the picture: the run ends once it is
        // saved.
        if (screenshot && player::PlayerHost::isQuitLine(line))
            break;
        host.runLine(line);
    }

    if (screenshot && !quitting) {
        screenshotWaitStarted = true;
        saveScreenshotOnceShown(app, host, options.screenshotPath, cannotShow, screenshotClock);
    }
    if (!quitting)
        host.console().release();
    looping = true;
    if (!quitting)
        app.exec();
    looping = false;
    host.shutDown();
    // A print to the --print-to file that failed fails the run, and so does one that printed
    // nothing to it at all (a preview writes no file).
    player::RunFailures& failures = host.runFailures();
    // A print refused because the file held an earlier print fails the run too, also one
    // asked for in the window.
    if (!options.printPath.isEmpty() && (host.printFailures() > 0 || dialogs.PrintsRefused > 0)) {
        failures.prints = true;
    } else if (!options.printPath.isEmpty() && dialogs.PrintsToFile == 0 && !failures.screenshot) {
        host.print(QStringLiteral("error: nothing was printed to the file %1: no print of the run went to it (a preview "
                                  "writes none)")
                       .arg(options.printPath));
        failures.prints = true;
    }
    return failures.exitStatus();
}
