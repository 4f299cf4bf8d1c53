// Reads one HTTP/1.1 response from its bytes as they arrive, strictly: status lines and
// headers of at most MaxHeadBytes together (interim answers and chunk trailers included), a
// Content-Length that is one plain number, chunk sizes that are hexadecimal numbers, chunks
// that end where their size says. Anything else fails the response.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

#include "platform/net/HttpText.h"

namespace rir::net {

class ResponseReader {
public:
    // Most bytes of a response's heads and chunk trailers together.
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;
    // Longest chunk-size line (with its extensions).
    static constexpr qsizetype MaxChunkLine = 4096;
    // Interim (1xx) heads accepted before the final one.
    static constexpr int MaxInterimHeads = 8;

    enum class Event {
        NeedMore, // nothing more until more bytes arrive (or the close)
        Head,     // the final head is read: head(), contentLength()
        Data,     // body bytes: takeData()
        Done,     // the response is complete
        Failed,   // the response is malformed or cut off: error()
    };

    // A response to a HEAD request has no body, whatever its head says.
    explicit ResponseReader(bool headRequest = false) : m_headRequest(headRequest) {}

    void feed(const QByteArray& bytes) { m_in += bytes; }
    // The server closed the connection: a body that runs to the close is complete, anything
    // else unfinished fails.
    void close() { m_closed = true; }

    // The next event; after Done or Failed it stays so.
    Event next();

    const ResponseHead& head() const { return m_head; }
    // The body length the head announces; -1 when it is chunked or runs to the close.
    qint64 contentLength() const { return m_length; }
    QByteArray takeData() { return std::exchange(m_data, QByteArray()); }
    QString error() const { return m_error; }
    // Whether the failure is a connection closed too early (rather than malformed bytes).
    bool cutOff() const { return m_cutOff; }
    // Whether the failure is heads (or chunk trailers) past MaxHeadBytes.
    bool headTooLarge() const { return m_headTooLarge; }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    Event fail(const QString& message);
    Event failHeadTooLarge();
    Event readHead();
    bool takeLine(QByteArray& line, qsizetype maxLength, bool& failed);
    Event takeBody();

    bool m_headRequest;
    bool m_closed = false;
    bool m_cutOff = false;
    bool m_headTooLarge = false;
    Stage m_stage = Stage::Head;
    QByteArray m_in;
    QByteArray m_data;
    ResponseHead m_head;
    qint64 m_length = -1;
    qint64 m_remaining = -1; // of the body or chunk; -1: up to the close
    qsizetype m_headBytes = 0;
    qsizetype m_headSearched = 0; // bytes of m_in searched for the head's end without finding it
    int m_interimHeads = 0;
    QString m_error;
};

} // namespace rir::net
