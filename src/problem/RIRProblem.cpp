#include "problem/RIRProblem.h"
#include "problem/ContentOrigin.h"
#include "problem/TDXRVControl.h"
#include "problem/TDXRVSymbol.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/richview/RVStyle.h"
#include "platform/StringListUtils.h"
#include "platform/ui/UiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "expr/RIRModelManager.h"
#include "net/MathClient.h"
#include "problem/KeyboardFollow.h"
#include "problem/LoadNumber.h"
#include "problem/ProblemNotes.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRLayoutManager.h"
#include "problem/TDXFramePanel.h"
#include "problem/DocumentReading.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"
#include "richtext/RichViewXML.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QIODevice>
#include <QTime>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <dirent.h>
#include <string_view>
#include <dlfcn.h>

namespace rir {

namespace {

// The number of each problem's last load (LoadNumber.h), and what ProblemNotes.h keeps of
// each living problem; a problem's entries go with it.
struct LoadNumbers {
    QMutex lock;
    QHash<const TTDXProblem*, quint64> numbers;
    quint64 loads = 0;
    struct Notes {
        quint64 life = 0;
        QString logName;
        QString notTaken;
        QString postedCode;
    };
    QHash<const TTDXProblem*, Notes> notes;
    quint64 lives = 0;
};
LoadNumbers& loadNumbers()
{
    static LoadNumbers table;
    return table;
}

// A new load: its number, and the problem's load log emptied.
void startLoadLog(TTDXProblem& problem)
{
    {
        LoadNumbers& table = loadNumbers();
        const QMutexLocker locked(&table.lock);
        table.numbers.insert(&problem, ++table.loads);
    }
    problem.LoadLog().clear();
}

QString& dtdFolderSetting()
{
    static QString folder;
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        // The folder of the library file this code is in; else the program's folder.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&dtdFolderSetting), &info) && info.dli_fname && *info.dli_fname) {
            const QFileInfo fi(QFile::decodeName(info.dli_fname));
            if (fi.isAbsolute())
                folder = fi.absolutePath();
        }
        if (folder.isEmpty() && QCoreApplication::instance())
            folder = QCoreApplication::applicationDirPath();
    }
    return folder;
}

bool folderHasDtd(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // As a listing of the folder's readable files named "*.dtd" (in any case, hidden ones left
    // out) would answer, but by the names alone: only a file so named is looked at, and the
    // first readable one answers.
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (name.size() < 5 || name.front() == '.' || name[name.size() - 4] != '.' || lower(name[name.size() - 3]) != 'd'
            || lower(name[name.size() - 2]) != 't' || lower(name[name.size() - 1]) != 'd')
            continue;
        const QFileInfo info(QDir(folder), QFile::decodeName(entry->d_name));
        if (info.isFile() && info.isReadable()) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

QString twoDigits(int v)
{
    QString s = numtext::formatInt(v);
    return s.size() < 2 ? u'0' + s : s;
}

// The time of day in the fixed US form: "3:04:05 PM".
QString timeText(const QTime& t)
{
    int h = t.hour() % 12;
    if (h == 0)
        h = 12;
    return numtext::formatInt(h) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second())
        + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

std::shared_ptr<TTDXExpressionEngine>& defaultEngine()
{
    static std::shared_ptr<TTDXExpressionEngine> engine = MakeStandardExpressionEngine();
    return engine;
}

} // namespace

std::shared_ptr<TTDXExpressionEngine> TTDXExpressionEngine::Default()
{
    return defaultEngine();
}

void TTDXExpressionEngine::SetDefault(std::shared_ptr<TTDXExpressionEngine> engine)
{
    defaultEngine() = std::move(engine);
}

// ---------------------------------------------------------------- construction

TTDXProblem::TTDXProblem() : TTDXElement(nullptr), m_styleSheet(std::make_unique<TRVStyle>(DefaultStyleSheet()))
{
    TTDXRVControlItemInfo::Register();
    TTDXRVSymbolItemInfo::Register();
    {
        LoadNumbers& table = loadNumbers();
        const QMutexLocker locked(&table.lock);
        table.notes.insert(this, {++table.lives, QString(), QString(), QString()});
    }
    GetProblem();
    CreateParts();
    m_models = std::make_unique<TTDXModelManager>(this);
    m_pictures = std::make_unique<PictureBudget>(MaxDocumentPixels, MaxDocumentCells);
    m_pictures->setMaxFileBytes(MaxDocumentFileBytes);
    m_mathLink = std::make_shared<TMathServerLink>();
    m_pictures->OnRefused = [this](const QString& reason) { LogBoundReached(reason); };
}

TTDXProblem::~TTDXProblem()
{
    {
        LoadNumbers& table = loadNumbers();
        const QMutexLocker locked(&table.lock);
        table.numbers.remove(this);
        table.notes.remove(this);
    }
    StopFollowingKeyboard(*this);
    // A popup of this problem's feedback does not outlive it.
    ClosePopup();
    FreeInteractionWindow();
    delete m_notTestItemLabel.data();
    DestroyParts();
}

QStringList TTDXProblem::DefaultToolButtons()
{
    return {QStringLiteral("over"), QStringLiteral("mnum"), QStringLiteral("super"), QStringLiteral("abs"),
            QStringLiteral("sqrt"), QStringLiteral("nroot"), QStringLiteral("sub"), QStringLiteral("pair")};
}

void TTDXProblem::CreateParts()
{
    m_windowManager = std::make_unique<TTDXWindowManager>(this);
    m_layoutManager = std::make_unique<TTDXLayoutManager>(this);
    m_controller = std::make_unique<TTDXController>(this);
    m_objectManager = std::make_unique<TTDXObjectManager>(this);
    m_elementNames.clear();
    m_metaData.clear();
    m_metaIndexValid = false;
    m_toolButtons = DefaultToolButtons();
}

void TTDXProblem::DestroyParts()
{
    // The dictionary goes first, so that no freed element is looked up while the parts go.
    m_elementNames.clear();
    m_currentStep = nullptr;
    m_objectManager.reset();
    freeHeadlessViews();
    m_controller.reset();
    m_layoutManager.reset();
    m_windowManager.reset();
}

void TTDXProblem::ResetForLoad()
{
    // The popups shown for the document that goes (a non-modal "Please try again.", the graph
    // interactions window) go with it: they do not stand over the next one.
    ClosePopup();
    FreeInteractionWindow();
    m_log.clear();
    m_mistakesSaid.clear();
    m_mistakesSaidInLoad.clear();
    m_drawFailures.clear();
    m_namesNamingNothing.clear();
    m_leftOut.clear();
    m_loadNotesHeld = false;
    m_loadNotesTaken = -1;
    m_pictures->clear();
    m_mathLink->Reset();
    DestroyParts();
    CreateParts();
    RemoveDocumentStyles();
    m_storedStepName.clear();
    m_storedState.clear();
    m_storedTries = 0;
    m_reviewDataRead.clear();
    m_reviewDataRefused = false;
    m_reviewDataShown.clear();
    m_savedWorkNotFetched = false;
    m_savedWorkReason.clear();
    // A result kept because its post failed belongs to the document that goes, unless an item
    // keeps it: the document that comes never posts it as its own.
    if (m_record->Index < 0)
        m_record->UnpostedResult = NoUnpostedResult;
    m_storedResult.clear();
    InitialValueIndex = -1;
    m_staticInitialValueIndex = -1;
    SICommaChar = u' ';
    m_version.clear();
    m_unroll = false;
    std::fill(std::begin(m_atVersion), std::end(m_atVersion), 0);
    m_atVersion4 = true;
    m_state = psNotStarted;
    Tries = 0;
    m_stepNotShown = false;
    m_frameMissShown = false;
    m_socratic = TTDXSocraticState();
}

// ---------------------------------------------------------------- busy guard

QString TTDXProblem::ActivityText(TTDXActivity activity)
{
    switch (activity) {
    case paIdle: return QStringLiteral("idle");
    case paLoading: return QStringLiteral("loading");
    case paDisplaying: return QStringLiteral("displaying");
    case paRedisplaying: return QStringLiteral("redisplaying");
    case paAdvancing: return QStringLiteral("showing the next step");
    case paRegenerating: return QStringLiteral("drawing new values");
    case paChecking: return QStringLiteral("checking answers");
    case paDetouring: return QStringLiteral("starting a detour");
    }
    return QString();
}

bool TTDXProblem::refusedWhileBusy(const QString& entry)
{
    if (m_activity == paIdle)
        return false;
    ShowError(QStringLiteral("%1 was refused: the problem is busy %2.").arg(entry, ActivityText(m_activity)));
    return true;
}

// ---------------------------------------------------------------- settings

void TTDXProblem::SetStaticInitialValueIndex(int index)
{
    m_staticInitialValueIndex = index;
    if (index < 0) {
        RemoveMetaValue(QStringLiteral("useiv"));
        InitialValueIndex = -1;
        UsingInitialValues = rirRandomValues;
    } else {
        SetMetaValue(QStringLiteral("useiv"), numtext::formatInt(index));
        InitialValueIndex = index;
        UsingInitialValues = rirCustomInitialValues;
    }
}

int TTDXProblem::GetRandomChoice(int count)
{
    if (InitialValueIndex == -1)
        InitialValueIndex = int(Random::instance().uniformIndex(count));
    return InitialValueIndex;
}

QString TTDXProblem::GetFullSourceId() const
{
    return BookRef.isEmpty() ? SourceId : BookRef + QStringLiteral(": ") + SourceId;
}

qsizetype TTDXProblem::metaLine(const QString& name) const
{
    if (!m_metaIndexValid) {
        m_metaIndex.clear();
        for (qsizetype i = 0; i < m_metaData.size(); ++i) {
            const qsizetype eq = m_metaData[i].indexOf(u'=');
            if (eq < 0)
                continue;
            const QString key = ascii::toLower(QStringView(m_metaData[i]).left(eq));
            if (!m_metaIndex.contains(key)) // the first line of a name is the one that counts
                m_metaIndex.insert(key, i);
        }
        m_metaIndexValid = true;
    }
    return m_metaIndex.value(ascii::toLower(name), -1);
}

QString TTDXProblem::MetaValue(const QString& name) const
{
    const qsizetype i = metaLine(name);
    return i < 0 ? QString() : strlist::valueFromIndex(m_metaData, i);
}

void TTDXProblem::SetMetaValue(const QString& name, const QString& value)
{
    const qsizetype i = metaLine(name);
    if (value.isEmpty()) {
        if (i >= 0) {
            m_metaData.removeAt(i);
            m_metaIndexValid = false;
        }
        return;
    }
    // The line and its key are strings of their own length: a name or value read from a
    // document is a piece of a larger buffer, and a string grown from it keeps room for all
    // that stood before it there (a document of many entries would hold that room many times).
    QString line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append(u'=').append(value);
    if (i >= 0) {
        m_metaData[i] = line;
        return;
    }
    m_metaData.append(line);
    if (!name.contains(u'='))
        m_metaIndex.insert(ascii::toLower(QStringView(line).left(name.size())), m_metaData.size() - 1);
    else
        m_metaIndexValid = false; // the line's name is the part before the "=" in the name
}

void TTDXProblem::RemoveMetaValue(const QString& name)
{
    SetMetaValue(name, QString());
}

// ---------------------------------------------------------------- logs

void TTDXProblem::ShowError(const QString& text, bool blankLineFirst)
{
    if (blankLineFirst)
        m_log << QString();
    if (text.isEmpty())
        m_log << QString();
    else
        m_log << timeText(QTime::currentTime()) + u'\t' + text;
    if (m_log.size() <= MaxErrorLines)
        return;
    // Lines of the list begin with their time or are blank, so the note of left-out lines
    // cannot be mistaken for one.
    static const QString notePrefix = QStringLiteral("[");
    static const QString noteSuffix = QStringLiteral(" lines left out]");
    QString& note = m_log[KeptFirstErrorLines];
    qint64 left = 0;
    if (note.startsWith(notePrefix) && note.endsWith(noteSuffix))
        left = note.mid(1, note.size() - 1 - noteSuffix.size()).toLongLong();
    else
        m_log.insert(KeptFirstErrorLines, QString());
    while (m_log.size() > MaxErrorLines) {
        m_log.removeAt(KeptFirstErrorLines + 1);
        ++left;
    }
    m_log[KeptFirstErrorLines] = notePrefix + QString::number(left) + noteSuffix;
}

quint64 ProblemLife(const TTDXProblem* problem)
{
    LoadNumbers& table = loadNumbers();
    const QMutexLocker locked(&table.lock);
    const auto it = table.notes.constFind(problem);
    return it == table.notes.constEnd() ? 0 : it->life;
}

namespace {

QString noteOf(const TTDXProblem* problem, QString LoadNumbers::Notes::*note)
{
    LoadNumbers& table = loadNumbers();
    const QMutexLocker locked(&table.lock);
    const auto it = table.notes.constFind(problem);
    return it == table.notes.constEnd() ? QString() : (*it).*note;
}

void setNote(const TTDXProblem* problem, QString LoadNumbers::Notes::*note, const QString& text)
{
    LoadNumbers& table = loadNumbers();
    const QMutexLocker locked(&table.lock);
    if (const auto it = table.notes.find(problem); it != table.notes.end())
        (*it).*note = text;
}

} // namespace

QString ProblemLogName(const TTDXProblem* problem)
{
    return noteOf(problem, &LoadNumbers::Notes::logName);
}

void SetProblemLogName(const TTDXProblem* problem, const QString& name)
{
    setNote(problem, &LoadNumbers::Notes::logName, name);
}

QString ResultNotTakenReason(const TTDXProblem* problem)
{
    return noteOf(problem, &LoadNumbers::Notes::notTaken);
}

void SetResultNotTakenReason(const TTDXProblem* problem, const QString& reason)
{
    setNote(problem, &LoadNumbers::Notes::notTaken, reason);
}

std::optional<int> PostedResultCode(const TTDXProblem* problem)
{
    bool ok = false;
    const int code = noteOf(problem, &LoadNumbers::Notes::postedCode).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

void SetPostedResultCode(const TTDXProblem* problem, std::optional<int> code)
{
    setNote(problem, &LoadNumbers::Notes::postedCode, code ? QString::number(*code) : QString());
}

quint64 LoadNumber(const TTDXProblem& problem)
{
    LoadNumbers& table = loadNumbers();
    const QMutexLocker locked(&table.lock);
    return table.numbers.value(&problem, 0);
}

void TTDXProblem::LogWarning(const QString& text)
{
    LoadLog() << QStringLiteral("[Warning] ") + text;
}

namespace {
// One line, as the logs print their lines: the line breaks of a message (an expression's
// error puts its reason on a line of its own) become spaces.
QString oneLine(const QString& text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}
} // namespace

void TTDXProblem::LogBoundReached(const QString& text)
{
    const QString line = oneLine(text);
    // What fails for a name the load said names nothing (a draw, an answer worked out, a
    // chart or a figure drawn) says nothing new, at any draw.
    if (IsNameNamingNothing(line))
        return;
    LogWarning(line);
    // The lines of the load reach the host through the load log; later ones are said at once.
    if (m_activity != paLoading && !m_loadNotesHeld)
        qWarning("%s", qUtf8Printable(SaidAs.isEmpty() ? line : SaidAs + QStringLiteral(": ") + line));
}

void TTDXProblem::LogMistake(const QString& text, MistakeScope scope)
{
    const QString line = oneLine(text);
    QSet<QString>& said = scope == msPerLoad ? m_mistakesSaidInLoad : m_mistakesSaid;
    if (said.contains(line) || m_mistakesSaidInLoad.contains(line))
        return;
    said.insert(line);
    // A failed draw's reason, kept so that what fails only by using the variable is not said
    // again in other words.
    static const QString drawFailure = QStringLiteral("Error in variable <");
    if (line.startsWith(drawFailure)) {
        if (const qsizetype end = line.indexOf(QStringLiteral(">: ")); end > 0) {
            m_drawFailures.insert(line.mid(end + 3));
            if (!firstOfItsCircle(line.mid(drawFailure.size(), end - drawFailure.size()), line.mid(end + 3)))
                return;
        }
    }
    LogBoundReached(line);
}

bool TTDXProblem::firstOfItsCircle(const QString& variable, const QString& reason)
{
    static const QString circular = QStringLiteral("Circular reference evalulating variable <");
    const qsizetype at = reason.indexOf(circular);
    if (at < 0)
        return true;
    // The circle's variables: the one that failed, the one met again and those the failure
    // passed through ("Error evaluating expression: ~q ...").
    QSet<QString> circle{variable.toLower()};
    const qsizetype nameStart = at + circular.size();
    circle.insert(reason.mid(nameStart, reason.indexOf(u'>', nameStart) - nameStart).toLower());
    static const QRegularExpression reference(QStringLiteral("~\\[?([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = reference.globalMatch(QStringView(reason).left(at)); it.hasNext();)
        circle.insert(it.next().captured(1).toLower());
    const bool first = !m_circlesSaid.intersects(circle);
    m_circlesSaid.unite(circle);
    return first;
}

void TTDXProblem::NoteSaid(const QString& line)
{
    m_mistakesSaidInLoad.insert(oneLine(line));
}

bool TTDXProblem::FirstMistakeAt(const QString& key)
{
    // Keys begin with a character no line holds, so they never stand for a line said.
    const QString k = u'\x1f' + key;
    if (m_mistakesSaid.contains(k))
        return false;
    m_mistakesSaid.insert(k);
    return true;
}

void TTDXProblem::LogEvaluationMistake(const QString& where, const std::exception& e, const QString& outcome,
                                       MistakeScope scope)
{
    const QString reason = exceptionText(e);
    if (IsDrawFailure(reason) || !FirstMistakeAt(where))
        return;
    LogMistake(QStringLiteral("%1: %2").arg(where, outcome.isEmpty() ? reason : reason + QStringLiteral("; ") + outcome),
               scope);
}

bool TTDXProblem::SaidOf(const QString& place, const QString& reason)
{
    if (!HasLoadLog())
        return false;
    // Every line said since the load stands in its log.
    const QString start = QStringLiteral("[Warning] ") + place + QStringLiteral(", ");
    const QString end = QStringLiteral(": ") + oneLine(reason);
    const QStringList& lines = LoadLog();
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return line.startsWith(start) && line.endsWith(end); });
}

bool TTDXProblem::IsNameNamingNothing(const QString& reason) const
{
    if (m_namesNamingNothing.isEmpty())
        return false;
    // "Variable <zz> does not exist." (the object manager's words for a name of no object).
    static const QString before = QStringLiteral("Variable <");
    static const QString after = QStringLiteral("> does not exist.");
    for (qsizetype end = reason.indexOf(after); end >= 0; end = reason.indexOf(after, end + 1)) {
        const qsizetype start = reason.lastIndexOf(before, end);
        if (start >= 0 && NamesNothing(reason.mid(start + before.size(), end - start - before.size())))
            return true;
    }
    return false;
}

bool TTDXProblem::IsDrawFailure(const QString& reason) const
{
    const QString text = oneLine(reason);
    for (const QString& failure : m_drawFailures)
        if (text.contains(failure))
            return true;
    return false;
}

void TTDXProblem::HoldLoadNotes()
{
    m_loadNotesHeld = true;
    m_loadNotesTaken = -1;
}

QStringList TTDXProblem::LoadNotes()
{
    if (!HasLoadLog())
        return {};
    if (m_loadNotesTaken < 0 || m_loadNotesHeld) {
        m_loadNotesHeld = false;
        m_loadNotesTaken = LoadLog().size();
    }
    return LoadLog().mid(0, m_loadNotesTaken);
}

void TTDXProblem::RaiseParseError(const QString& text)
{
    LoadLog() << QStringLiteral("[Error] ") + text;
    throw TTDXParseException(text);
}

void TTDXProblem::LogUnknownNode(const TDomNode& node)
{
    if (node.isComment() || node.isText())
        return;
    if (node.isElement()) {
        LoadLog() << QStringLiteral("[Unknown Element]") << node.name();
        return;
    }
    LoadLog() << QStringLiteral("[Unknown Node] ") + node.name();
}

void TTDXProblem::HandleDomError(const TDomError& error)
{
    TTDXElement::HandleDomError(error);
}

// ---------------------------------------------------------------- element names

void TTDXProblem::RegisterElementName(TTDXElement* element, const QString& newName)
{
    const QString oldName = element->m_name;
    if (ascii::equal(oldName, newName)) {
        // A change of letter case only: the new spelling, the dictionary unchanged.
        element->m_name = newName;
        return;
    }
    const QString newKey = ascii::toLower(newName);
    if (!newName.isEmpty() && m_elementNames.contains(newKey))
        throw Exception(QStringLiteral("Element with name %1 already exists.").arg(newName));
    if (!oldName.isEmpty()) {
        const QString oldKey = ascii::toLower(oldName);
        if (m_elementNames.value(oldKey) == element)
            m_elementNames.remove(oldKey);
    }
    element->m_name = newName;
    if (!newName.isEmpty())
        m_elementNames.insert(newKey, element);
    if (!oldName.isEmpty() && !newName.isEmpty())
        RenameElement(oldName, newName);
}

void TTDXProblem::UnregisterElement(TTDXElement* element)
{
    if (!element->m_name.isEmpty()) {
        auto it = m_elementNames.find(ascii::toLower(element->m_name));
        if (it != m_elementNames.end() && it.value() == element)
            m_elementNames.erase(it);
    }
    if (static_cast<TTDXElement*>(m_currentStep) == element)
        m_currentStep = nullptr;
    if (m_controller)
        m_controller->ForgetStep(element);
}

TTDXElement* TTDXProblem::FindElement(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    return m_elementNames.value(ascii::toLower(name), nullptr);
}

TTDXStep* TTDXProblem::FindStep(const QString& name) const
{
    return dynamic_cast<TTDXStep*>(FindElement(name));
}

TTDXNamedObject* TTDXProblem::FindObject(const QString& name) const
{
    return m_objectManager ? m_objectManager->FindObject(name) : nullptr;
}

TTDXExpressionEngine* TTDXProblem::ExpressionEngine() const
{
    if (m_expressionEngine)
        return m_expressionEngine.get();
    return defaultEngine().get();
}

// ---------------------------------------------------------------- loading

QString TTDXProblem::DTDFolder()
{
    return dtdFolderSetting();
}

void TTDXProblem::SetDTDFolder(const QString& folder)
{
    dtdFolderSetting() = folder;
}

void TTDXProblem::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TTDXProblem::LoadFromStream(QIODevice& stream)
{
    // The files its text names are read from the folder of the file the stream reads (or
    // that the stream's "contentFile" property names, for a copy read into memory).
    const auto* file = qobject_cast<const QFileDevice*>(&stream);
    const QString fileName = file ? file->fileName() : stream.property("contentFile").toString();
    const contentorigin::Origin origin =
        fileName.isEmpty() ? contentorigin::Origin{QString(), contentorigin::NotFromFile()} : contentorigin::Of(fileName);
    const QByteArray bytes = stream.read(MaxDocumentBytes + 1);
    if (bytes.size() > MaxDocumentBytes) {
        ResetForLoad();
        startLoadLog(*this);
        throw TTDXParseException(TooLargeText());
    }
    loadBytes(bytes, origin);
}

QString TTDXProblem::TooLargeText()
{
    return QStringLiteral("The problem document is larger than %1 bytes.").arg(numtext::formatInt(MaxDocumentBytes));
}

void TTDXProblem::LoadFromBytes(const QByteArray& bytes)
{
    loadBytes(bytes, {QString(), contentorigin::NotFromFile()});
}

namespace {
thread_local TTDXProblem* t_beingRead = nullptr;
} // namespace

TTDXProblem* TTDXProblem::BeingRead()
{
    return t_beingRead;
}

void TTDXProblem::loadBytes(const QByteArray& bytes, const contentorigin::Origin& origin)
{
    if (m_activity == paLoading)
        throw Exception(QStringLiteral("The problem is being loaded."));
    if (m_activity != paIdle)
        throw Exception(QStringLiteral("The problem cannot be loaded while it is busy %1.").arg(ActivityText(m_activity)));
    const QScopedValueRollback busy(m_activity, paLoading);

    ResetForLoad();
    m_reviewDataLoaded = false;
    UsingInitialValues = rirRandomValues;
    FileFolder = origin.folder;
    FileFolderRefusal = origin.refusal;
    m_messageSteps.clear();
    const QScopedValueRollback reading(t_beingRead, this);
    startLoadLog(*this);
    try {
        // Pictures read with the objects (those of figures) take from the document's budget.
        const PictureBudget::Scope pictures(m_pictures.get());
        ParseAndRead(bytes);
    } catch (...) {
        // Nothing of a failed document stays behind: the problem is empty and can load again;
        // the load log keeps what went wrong.
        ResetForLoad();
        UsingInitialValues = rirRandomValues;
        throw;
    }
}

void TTDXProblem::LetGoOfDecodedPictures()
{
    m_pictures->forgetDecoded();
    for (int i = 0; i < m_objectManager->ObjectCount(); ++i)
        m_objectManager->GetObject(i)->LetGoOfDecodedPictures();
}

void TTDXProblem::ParseAndRead(const QByteArray& bytes)
{
    xml::XmlParser parser;
    const QString folder = DTDFolder();
    parser.setDtdFolder(folder);
    parser.setValidate(folderHasDtd(folder));
    parser.setMaxInputSize(MaxDocumentBytes);
    parser.OnValidationError = [this](const xml::XmlValidationError& e) { HandleDomError(e); };
    parser.OnDtdUnavailable = [this, folder](const QString& fileName, const QString& reason) {
        // A DTD the folder does not hold is simply not used; one that is there but cannot be
        // read is reported.
        if (!xml::XmlParser::dtdFileFor(folder, fileName).isEmpty())
            ui::UiService::current().showError(QStringLiteral("Error opening DTD file: %1\r\n%2").arg(fileName, reason),
                                               DisplayPanel());
    };
    std::unique_ptr<xml::XmlDocument> doc = parser.parse(bytes);
    xml::XmlNode* root = doc->documentElement();
    if (root && (ascii::equal(root->name(), u"navigation") || ascii::equal(root->name(), u"testresults") ||
                 ascii::equal(root->name(), u"HomeworkResults")))
        RaiseParseError(QStringLiteral("RIR is not a valid format: the document is a navigation list (<%1>), not a "
                                       "problem; a list opens through GetNavigationListURL")
                            .arg(root->name()));
    if (!root || !ascii::equal(root->name(), u"rir"))
        RaiseParseError(QStringLiteral("RIR is not a valid format"));
    // Text is what costs most to lay out: a document holding more than any problem needs is
    // refused before anything of it is read. (The parser counts it as it reads: a walk over a
    // large tree here would bring all of it back into the cache once more.)
    const qint64 characters = doc->parsedTextCharacters();
    if (characters > MaxTextCharacters)
        RaiseParseError(QStringLiteral("The problem document holds %1 characters of text; at most %2 are accepted.")
                            .arg(numtext::formatInt(characters), numtext::formatInt(MaxTextCharacters)));
    const QScopedValueRollback ownTree(m_ownTreeRoot, root);
    DocumentReading reading(*this);
    ReadXML(*root);
    reading.Finish();
}

void TTDXProblem::ElementRead(const TDomElement& element) const
{
    if (!m_ownTreeRoot)
        return;
    // Only an element of the tree being read (its root is the one ParseAndRead owns).
    const TDomElement* top = &element;
    for (int up = 0; up < 3 && top->parent() && top != m_ownTreeRoot; ++up)
        top = top->parent();
    if (top == m_ownTreeRoot)
        const_cast<TDomElement&>(element).clearContent();
}

std::unique_ptr<xml::XmlNode> TTDXProblem::TakeElement(const TDomElement& element) const
{
    const TDomElement* top = &element;
    while (top->parent() && top != m_ownTreeRoot)
        top = top->parent();
    if (m_ownTreeRoot && top == m_ownTreeRoot && element.parent())
        return const_cast<TDomElement*>(element.parent())->removeChild(&element);
    return element.clone();
}

void TTDXProblem::ReadXML(const TDomElement& element)
{
    m_version = element.getAttribute(u"version");
    {
        const AttributeReading reading(this, element, [] { return QStringLiteral("Document"); });
        CurrencyType = TCurrencyType(NameIndex(element.getAttribute(u"currency"),
                                               {QStringLiteral("dollar"), QStringLiteral("pound"), QStringLiteral("euro"),
                                                QStringLiteral("yen")},
                                               currDollar));
        m_unroll = AttrToBool(element.getAttribute(u"unroll"), false);
    }
    bool layoutRead = false, controllerRead = false;
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement()) {
            LogUnknownNode(child);
            continue;
        }
        const QString name = child.name();
        if (ascii::equal(name, u"windows")) {
            m_windowManager->ReadXML(child);
        } else if (ascii::equal(name, u"layout")) {
            m_layoutManager->ReadXML(child);
            layoutRead = true;
        } else if (ascii::equal(name, u"controller")) {
            m_controller->ReadXML(child);
            controllerRead = true;
        } else if (ascii::equal(name, u"objects")) {
            m_objectManager->ReadXML(child);
        } else if (ascii::equal(name, u"meta")) {
            ReadMetaEntry(child);
        } else if (ascii::equal(name, u"toolbuttons")) {
            ReadToolButtons(child);
        } else if (ascii::equal(name, u"styles")) {
            ReadStyles(child);
        } else {
            LogUnknownNode(child);
        }
    }
    m_windowManager->ReorderSteps();
    // A display action naming no step shows nothing where the author meant a step.
    QStringList stepNames;
    m_controller->GetStepNames(stepNames);
    // (One without its step attribute was named as it was read.)
    for (const QString& name : stepNames)
        if (!name.isEmpty() && !FindStep(name))
            LogMistake(QStringLiteral("Controller, display step \"%1\": no step of that name; nothing is shown there").arg(name),
                       msPerLoad);
    // Without a display no step is shown: the problem is complete as it starts. Without a
    // frame no step can be shown. (A document of no step has nothing to show.)
    bool anyStep = false;
    for (int w = 0; w < m_windowManager->WindowCount() && !anyStep; ++w)
        anyStep = m_windowManager->GetWindow(w)->StepCount() > 0;
    if (anyStep && m_controller->ActionCount() == 0)
        LogMistake(QStringLiteral("Controller: %1; no step is shown, and the problem is complete at once")
                       .arg(controllerRead ? QStringLiteral("no display (no <display> element)")
                                           : QStringLiteral("none is given (no <controller> element)")),
                   msPerLoad);
    if (anyStep && m_layoutManager->FrameCount() == 0)
        LogMistake(QStringLiteral("Layout: %1; no window is shown, so no step can be")
                       .arg(layoutRead ? QStringLiteral("no frame (no <frame> element)")
                                       : QStringLiteral("none is given (no <layout> element)")),
                   msPerLoad);
    m_layoutManager->ResolveWindows();
    LogSocraticMistakes();
    LogUnaskedSteps();
    LogMessageStepMistakes();
}

namespace {

// The object whose answer box the first control item of `text` (a step's rich text) places,
// with the item; none when it places none.
std::pair<const xml::XmlNode*, TTDXNamedObject*> firstAnswerBox(const TTDXProblem& problem, const xml::XmlNode& text)
{
    static const char16_t* const answerKinds[] = {kindname::InputField, u"fillin", kindname::MultChoice, kindname::Essay,
                                                  kindname::AccountingTable, kindname::XYCursor,
                                                  kindname::NumberLineCursor, kindname::SDGrapher};
    std::vector<const xml::XmlNode*> nodes{&text};
    while (!nodes.empty()) {
        const xml::XmlNode* node = nodes.back();
        nodes.pop_back();
        if (ascii::equal(node->name(), u"control")) {
            // An item of the object's own (no ".output"): its answer box.
            const QString item = node->textContent().trimmed();
            TTDXNamedObject* object = item.contains(u'.') ? nullptr : problem.FindObject(item);
            if (object && std::any_of(std::begin(answerKinds), std::end(answerKinds),
                                      [object](const char16_t* kind) { return ascii::equal(object->ElementName, kind); }))
                return {node, object};
            continue;
        }
        const auto& children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isElement())
                nodes.push_back(it->get());
    }
    return {nullptr, nullptr};
}

} // namespace

void TTDXProblem::LogUnaskedSteps()
{
    // A problem without displays is named as such.
    QStringList names;
    m_controller->GetStepNames(names);
    if (names.isEmpty())
        return;
    // Every step something shows: a display, a message, a detour, a socratic step or hint.
    QSet<QString> shown;
    const auto show = [&shown](const QString& name) { shown.insert(ascii::toLower(name.trimmed())); };
    for (const QString& name : names)
        show(name);
    for (const MessageSteps& message : m_messageSteps)
        for (const QString& name : message.steps)
            show(name);
    const auto forEachStep = [this](const auto& visit) {
        for (int w = 0; w < m_windowManager->WindowCount(); ++w) {
            TTDXWindow* window = m_windowManager->GetWindow(w);
            for (int i = 0; i < window->StepCount(); ++i)
                visit(window->GetStep(i));
        }
    };
    forEachStep([&](TTDXStep* step) {
        if (step->HasDetour())
            for (int i = 0; i < step->GetDetour()->StepCount(); ++i)
                show(step->GetDetour()->GetStep(i)->StepName);
        if (step->HasSocratic()) {
            const TTDXSocraticData* data = step->GetSocratic();
            show(data->NavTo);
            show(data->SolutionHint()->Nav);
            for (int i = 0; i < data->HintCount(); ++i)
                show(data->GetHint(i)->Nav);
            for (int i = 0; i < data->IncHintCount(); ++i)
                show(data->GetIncHint(i)->Nav);
        }
    });
    // A step with an answer box that nothing shows is never asked: the problem completes
    // without it.
    forEachStep([&](TTDXStep* step) {
        const xml::XmlNode* text = step->TextElement();
        if (!text || shown.contains(ascii::toLower(step->Name())))
            return;
        const auto [item, object] = firstAnswerBox(*this, *text);
        if (!object)
            return;
        LogMistake(QStringLiteral("Step <%1>, rvxml/%2 \"%3\": the answer box of <%4>, in a step that no display of the "
                                  "controller and no message shows; the problem completes without asking it")
                       .arg(step->Name(), PlaceInElement(*text, *item), item->textContent().trimmed(), object->Name()),
                   msPerLoad);
    });
}

void TTDXProblem::NoteMessageSteps(const QString& place, const QStringList& steps, const QStringList& unnamed)
{
    if (m_activity == paLoading)
        m_messageSteps.push_back({place, steps, unnamed});
}

void TTDXProblem::LogMessageStepMistakes()
{
    // A message showing a step that is not there shows nothing of it (a wrong answer's popup
    // says "Please try again." on that page, a right answer's leaves it out).
    for (const MessageSteps& message : std::exchange(m_messageSteps, {}))
        for (qsizetype i = 0; i < message.steps.size(); ++i) {
            const QString& name = message.steps[i];
            if (FindStep(name))
                continue;
            // A display without its step attribute is named as written (a misspelled
            // attribute), not as an empty name.
            if (const QString unnamed = message.unnamed.value(i); !unnamed.isEmpty())
                LogMistake(QStringLiteral("%1, display %2: no step attribute; the display shows no step")
                               .arg(message.place, unnamed),
                           msPerLoad);
            else
                LogMistake(QStringLiteral("%1, display step=\"%2\": Step with the name %2 can not be found.")
                               .arg(message.place, name),
                           msPerLoad);
        }
}

void TTDXProblem::WriteXML(TDomElement& element)
{
    if (!m_version.isEmpty())
        element.setAttribute(QStringLiteral("version"), m_version);
    static const char16_t* const currencies[] = {u"dollar", u"pound", u"euro", u"yen"};
    if (CurrencyType != currDollar)
        element.setAttribute(QStringLiteral("currency"), QString::fromUtf16(currencies[CurrencyType]));
    if (m_unroll)
        element.setAttribute(QStringLiteral("unroll"), QStringLiteral("1"));
    for (const QString& line : m_metaData) {
        const qsizetype eq = line.indexOf(u'=');
        xml::XmlNode* meta = element.appendElement(QStringLiteral("meta"));
        meta->setAttribute(QStringLiteral("name"), line.left(eq));
        meta->setAttribute(QStringLiteral("value"), line.mid(eq + 1));
    }
    m_windowManager->WriteXML(*element.appendElement(QStringLiteral("windows")));
    m_layoutManager->WriteXML(*element.appendElement(QStringLiteral("layout")));
    m_controller->WriteXML(*element.appendElement(QStringLiteral("controller")));
    m_objectManager->WriteXML(*element.appendElement(QStringLiteral("objects")));
}

void TTDXProblem::ReadMetaEntry(const TDomElement& element)
{
    const QString name = element.getAttribute(u"name");
    const QString value = element.getAttribute(u"value");
    if (name.isEmpty() || value.isEmpty())
        return;
    if (ascii::equal(name, u"problemtype")) {
        const AttributeReading reading(this, element, [name] { return QStringLiteral("Meta <%1>").arg(name); });
        ProblemType = TTDXProblemType(NameIndex(value,
                                                {QStringLiteral("exercise"), QStringLiteral("guided"),
                                                 QStringLiteral("sample"), QStringLiteral("socratic")},
                                                rirExercise));
        return;
    }
    SetMetaValue(name, value);
    if (ascii::equal(name, u"atversion")) {
        const QStringList parts = value.split(u'.');
        for (int i = 0; i < 4; ++i)
            m_atVersion[i] = i < parts.size() ? AttrToInt(parts[i], 0) : 0;
        static const int four[4] = {4, 0, 0, 0};
        m_atVersion4 = !std::lexicographical_compare(std::begin(m_atVersion), std::end(m_atVersion),
                                                     std::begin(four), std::end(four));
    } else if (ascii::equal(name, u"useiv")) {
        const std::optional<std::int32_t> index = parseStoredInt(value);
        if (!index)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
        SetStaticInitialValueIndex(*index);
    }
}

void TTDXProblem::ReadToolButtons(const TDomElement& element)
{
    m_toolButtons = strlist::fromCommaText(element.getAttribute(u"names"));
}


// ---------------------------------------------------------------- fan-outs

void TTDXProblem::Clear()
{
    m_windowManager->Clear();
    m_controller->Clear();
    m_objectManager->Clear();
    m_layoutManager->Clear();
    ClearGroupPoints();
    m_currentStep = nullptr;
    Tries = 0;
    Answered = false;
    m_state = psNotStarted;
    AllCorrect = true;
    advance();
}

void TTDXProblem::Import(TTDXProblem* source)
{
    m_objectManager->Import(source);
    m_windowManager->Import(source);
}

void TTDXProblem::RenameElement(const QString& oldName, const QString& newName)
{
    m_windowManager->RenameElement(oldName, newName);
    m_layoutManager->RenameElement(oldName, newName);
    m_controller->RenameElement(oldName, newName);
    m_objectManager->RenameElement(oldName, newName);
}

void TTDXProblem::RenameObject(const QString& oldName, const QString& newName)
{
    m_windowManager->RenameObject(oldName, newName);
    m_objectManager->RenameObject(oldName, newName);
}

void TTDXProblem::ElementRemoved(const QString& name)
{
    m_windowManager->ElementRemoved(name);
    m_layoutManager->ElementRemoved(name);
    m_controller->ElementRemoved(name);
    m_objectManager->ElementRemoved(name);
}

void TTDXProblem::AfterLoad()
{
    m_windowManager->AfterLoad();
    m_layoutManager->AfterLoad();
    m_controller->AfterLoad();
    m_objectManager->AfterLoad();
}

// ---------------------------------------------------------------- run state

bool TTDXProblem::NextStep()
{
    if (refusedWhileBusy(QStringLiteral("NextStep")))
        return false;
    const QScopedValueRollback busy(m_activity, paAdvancing);
    m_frameMissShown = false;
    advance();
    return true;
}

void TTDXProblem::advance()
{
    FreeInteractionWindow();
    Tries = 0;
    m_objectManager->ClearControls();
    if (m_state == psWaitingInput && m_currentStep && m_currentStep->Pause) {
        m_state = psPaused;
    } else if (ProblemType == rirSocraticEx && m_currentStep) {
        AdvanceSocratic();
    } else {
        // The controller continues detours only while script actions remain; a detour started
        // on the last step shows its remaining steps here before the script ends.
        for (;;) {
            bool stop = false;
            if (m_controller->Index >= m_controller->ActionCount() && m_controller->AdvanceDetour(stop)) {
                if (stop)
                    break;
                continue;
            }
            if (m_controller->Advance())
                break;
        }
    }
    if (m_unroll)
        m_objectManager->ReplaceGraphControls();
    if (ProblemType == rirSocraticEx && m_currentStep && m_state != psComplete)
        UpdateSocraticPoints(-1);
    if (ReviewMode && !HomeworkMode)
        m_objectManager->ShowAllAnswers();
    if (!SocraticReplaying) {
        if (m_displayPanel && m_displayPanel->window()->isVisible() && !ReviewMode)
            FocusFirstInput();
        UpdateFrameHighlight();
        UpdateLayout();
        PostResultIfComplete();
    }
    DoChange();
}

bool TTDXProblem::ShowStep(const QString& name, const QString& extraText, bool forceNewLine)
{
    if (!SocraticReplaying && m_displayPanel && m_displayPanel->window()->isVisible()
        && m_displayPanel->focusPolicy() != Qt::NoFocus && m_displayPanel->isEnabled())
        m_displayPanel->setFocus(Qt::OtherFocusReason);
    TTDXStep* previous = m_currentStep;
    if (TTDXStep* step = FindStep(name)) {
        m_currentStep = step;
        step->HasInputs = false;
        const TTDXNewLineMode mode = forceNewLine ? nlNextLine : step->NewLine;
        step->ResetSocratic();
        if (OnAppendStepText)
            OnAppendStepText(step, extraText, mode);
        showStepText(step, extraText, mode);
        const bool stop = step->Pause || step->HasInputs;
        if (step->HasInputs)
            m_state = psWaitingInput;
        else if (step->Pause)
            m_state = psPaused;
        if (ProblemType == rirSocraticEx && step->HasInputs) {
            m_objectManager->ClearFinished();
            // A step shown again (steps that lead back to it) takes answers anew: its inputs
            // were finished when the student left it for a hint's steps.
            m_objectManager->ResetControls();
        }
        return stop;
    }
    m_currentStep = previous;
    if (!name.isEmpty()) {
        // The step the script names is not there to show: the problem is not shown whole (the
        // load log named it).
        m_stepNotShown = true;
        ui::UiService::current().showError(QStringLiteral("Step with name \"%1\" does not exist").arg(name),
                                           DisplayPanel());
    } else if (m_currentStep) {
        m_currentStep->HasInputs = false;
        if (OnAppendStepText && !extraText.isEmpty())
            OnAppendStepText(nullptr, extraText, nlNextLine);
        showStepText(nullptr, extraText, nlNextLine);
    }
    return true;
}

int TTDXProblem::GetProgress() const
{
    if (IsComplete())
        return 100;
    return m_controller->GetProgress();
}

void TTDXProblem::ReorderSteps()
{
    m_windowManager->ReorderSteps();
}

void TTDXProblem::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TTDXProblem::RequestDetour(const QString& stepName)
{
    if (OnDetourRequest)
        OnDetourRequest(this, stepName);
}

void TTDXProblem::EditObject(const QString& name, QWidget* control)
{
    if (OnEditObject)
        OnEditObject(name, control);
}

} // namespace rir
