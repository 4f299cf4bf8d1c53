// A course server on the loopback address that answers result posts with every kind of fault
// a network and a server can produce (resets before and after the result is stored, a stall
// past the client's time-out, error pages that begin with "OK", malformed and cut replies, a
// bad chunk, redirects of each kind, a redirect to a local file), and a run of result posts
// through it with a student who keeps choosing Retry: what the student was told is compared
// with what the server received. The tests and the posting benchmark share it.
#pragma once

#include "RawServer.h"

#include "host/PlayerActiveForm.h"
#include "platform/ui/ScriptedUiService.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <chrono>
#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace rirtest {

class FaultyCourseServer {
public:
    enum Fault {
        Ok,
        ResetBeforeStore,
        ResetAfterStore,
        StallAfterStore, // stored; the answer comes after the client's time-out
        ErrorPageOk,     // 500 whose page reads "OK"
        BusyPageOk,      // 503 whose page begins with "OK"
        Malformed,       // stored; a bare "OK" with no status line
        CutBody,         // stored; "OK" of a declared 40 bytes, then the end
        BadChunk,        // stored; "OK" in a chunk, then a chunk size that is no number
        Redirect301,
        Redirect302,
        Redirect303,
        Redirect307,     // the same POST to another place, which stores and answers OK
        Redirect308,
        FileRedirect,    // a 307 to a local file that begins with "OK"
        FaultCount
    };
    static const char* faultName(int f)
    {
        static const char* const names[] = {"ok", "reset before storing", "reset after storing", "stall",
                                            "500 \"OK\"", "503 \"OK\"", "malformed", "cut body", "bad chunk",
                                            "301", "302", "303", "307", "308", "file: redirect"};
        return names[f];
    }

    // `okShare` of 100 posts are answered OK, the rest with the faults in turn at random; the
    // first FaultCount posts get each fault once, in order. A stall lasts `stallMs`.
    FaultyCourseServer(std::string okFile, int okShare, int stallMs, unsigned seed)
        : m_okFile(std::move(okFile)), m_okShare(okShare), m_stallMs(stallMs), m_random(seed),
          m_server([this](RawServer& s, int fd, const std::string& request) { answer(s, fd, request); })
    {
    }

    QString submitUrl() const { return m_server.url(QStringLiteral("/submit")); }
    size_t exchanges() const { return m_server.requests().size(); }

    struct Received {
        std::set<std::string> rands; // of every copy that carried the result
        int stored = 0;              // copies stored
    };
    std::map<int, Received> received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int faultCount(Fault f) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_faults[f];
    }

private:
    static std::string reply(const std::string& status, const std::string& body, const std::string& extra = {})
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size())
            + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
    }

    // The result's uid from the body ("uid=N&..."), or -1; the rand parameter of the URL.
    static int uidOf(const std::string& request)
    {
        const size_t at = request.find("\r\n\r\nuid=");
        return at == std::string::npos ? -1 : std::atoi(request.c_str() + at + 8);
    }
    static std::string randOf(const std::string& request)
    {
        const size_t line = request.find("\r\n");
        const size_t at = request.find("rand=");
        if (at == std::string::npos || at > line)
            return {};
        const size_t end = request.find_first_of("& ", at);
        return request.substr(at + 5, end - at - 5);
    }

    void store(int uid, const std::string& rand)
    {
        if (uid < 0)
            return;
        Received& r = m_received[uid];
        r.rands.insert(rand);
        ++r.stored;
    }

    void answer(RawServer& s, int fd, const std::string& request)
    {
        const int uid = uidOf(request);
        const std::string rand = randOf(request);
        const bool submit = request.compare(0, 13, "POST /submit?") == 0;
        // The query of the request line ("?rand=..."), which a redirect to the same kind of
        // place keeps.
        const size_t space = request.find(' ', 12);
        const std::string query = submit && space != std::string::npos ? request.substr(12, space - 12) : std::string();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (uid >= 0)
            m_received[uid].rands.insert(rand);
        if (!submit) {
            // A redirect's target: it stores what it is sent and answers OK.
            store(uid, rand);
            lock.unlock();
            s.send(fd, reply("200 OK", "OK"));
            return;
        }
        Fault fault;
        if (m_posts < FaultCount)
            fault = Fault(m_posts);
        else if (int(m_random() % 100) < m_okShare)
            fault = Ok;
        else
            fault = Fault(1 + m_random() % (FaultCount - 1));
        ++m_posts;
        ++m_faults[fault];
        switch (fault) {
        case Ok: store(uid, rand); break;
        case ResetAfterStore:
        case StallAfterStore:
        case Malformed:
        case CutBody:
        case BadChunk: store(uid, rand); break;
        default: break;
        }
        lock.unlock();
        switch (fault) {
        case Ok: s.send(fd, reply("200 OK", "OK")); break;
        case ResetBeforeStore:
        case ResetAfterStore: RawServer::reset(fd); break;
        case StallAfterStore:
            for (int waited = 0; waited < m_stallMs && !s.stopping; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.send(fd, reply("200 OK", "OK"));
            break;
        case ErrorPageOk: s.send(fd, reply("500 Internal Server Error", "OK")); break;
        case BusyPageOk: s.send(fd, reply("503 Service Unavailable", "OK, but later")); break;
        case Malformed: s.send(fd, "OK\r\n\r\n"); break;
        case CutBody: s.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n\r\nOK"); break;
        case BadChunk:
            s.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\nzz\r\n");
            break;
        case Redirect301: s.send(fd, reply("301 Moved Permanently", "OK", "Location: /elsewhere\r\n")); break;
        case Redirect302: s.send(fd, reply("302 Found", "OK", "Location: /elsewhere\r\n")); break;
        case Redirect303: s.send(fd, reply("303 See Other", "OK", "Location: /elsewhere\r\n")); break;
        case Redirect307: s.send(fd, reply("307 Temporary Redirect", "", "Location: /moved" + query + "\r\n")); break;
        case Redirect308: s.send(fd, reply("308 Permanent Redirect", "", "Location: /moved" + query + "\r\n")); break;
        case FileRedirect:
            s.send(fd, reply("307 Temporary Redirect", "", "Location: file://" + m_okFile + "\r\n"));
            break;
        default: break;
        }
    }

    std::string m_okFile;
    int m_okShare;
    int m_stallMs;
    mutable std::mutex m_mutex;
    std::mt19937 m_random;
    int m_posts = 0;
    int m_faults[FaultCount] = {};
    std::map<int, Received> m_received;
    RawServer m_server; // last: its thread stops before the rest goes
};

// A student who always chooses Retry (but on every `tryLaterEvery`-th question, Try Later),
// counting the questions and the final messages.
class RetryingStudent : public rir::ui::ScriptedUiService {
public:
    explicit RetryingStudent(int tryLaterEvery = 0) : m_tryLaterEvery(tryLaterEvery) {}
    int retries = 0, tryLaters = 0, finals = 0;

protected:
    int runDialog(QDialog& dialog) override
    {
        if (dialog.objectName() == QLatin1String("dlgServerRetryFinal")) {
            ++finals;
            return rir::ui::ResultCancel;
        }
        if (m_tryLaterEvery > 0 && (retries + tryLaters + 1) % m_tryLaterEvery == 0) {
            ++tryLaters;
            return rir::ui::ResultCancel;
        }
        ++retries;
        return rir::ui::ResultRetry;
    }

private:
    int m_tryLaterEvery;
};

// What a run of result posts came to.
struct PostRun {
    int results = 0;
    int reportedPosted = 0;
    int reportedFailed = 0;
    int postedButNotReceived = 0; // reported posted although the server has no copy
    int failedNotTold = 0;        // reported failed without the final message
    int randsDiffering = 0;       // results whose copies carried different rands
    int randsShared = 0;          // rands carried by more than one result
    int storedResults = 0;        // results the server stored at least once
    int storedTwice = 0;          // results the server stored more than once (same rand)
    int storedButFailed = 0;      // stored, yet the student was told it failed (a lost reply)
    int failedButCopied = 0;      // reported failed, yet some copy reached the server
};

// Posts `count` results (ServerParams "uid=N") from the form's single exercise to the server,
// with `student` answering the dialogs, and compares with what the server received.
inline PostRun postResults(FaultyCourseServer& server, rir::TPlayerActiveForm& form, RetryingStudent& student,
                           int count)
{
    rir::ui::ScopedUiService scope(student);
    form.SubmitURL = server.submitUrl();
    PostRun run;
    std::vector<bool> posted(size_t(count), false);
    for (int uid = 0; uid < count; ++uid) {
        form.ServerParams = QStringLiteral("uid=") + QString::number(uid);
        const int finalsBefore = student.finals;
        posted[size_t(uid)] = form.PostAnswerResult(form.Panel()->Problem(), 1);
        ++run.results;
        if (posted[size_t(uid)]) {
            ++run.reportedPosted;
        } else {
            ++run.reportedFailed;
            run.failedNotTold += student.finals != finalsBefore + 1;
        }
    }
    const auto received = server.received();
    std::map<std::string, int> randOwners;
    for (int uid = 0; uid < count; ++uid) {
        const auto it = received.find(uid);
        const bool stored = it != received.end() && it->second.stored > 0;
        run.postedButNotReceived += posted[size_t(uid)] && !stored;
        run.storedResults += stored;
        run.storedTwice += stored && it->second.stored > 1;
        run.storedButFailed += stored && !posted[size_t(uid)];
        if (it != received.end()) {
            run.failedButCopied += !posted[size_t(uid)];
            run.randsDiffering += it->second.rands.size() > 1;
            for (const std::string& rand : it->second.rands)
                ++randOwners[rand];
        }
    }
    for (const auto& [rand, owners] : randOwners)
        run.randsShared += owners > 1;
    return run;
}

} // namespace rirtest
