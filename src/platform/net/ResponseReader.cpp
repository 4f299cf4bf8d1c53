/*
 * Parses one HTTP/1.1 response pulled piece by piece. The caller feeds bytes, marks the close, and
 * calls next until it gets NeedMore, Done or Failed. m_stage moves from Head to Body, or through
 * ChunkSize, ChunkData and ChunkEnd to Trailers, then to Done. Failed is terminal, and Done
 * reports Done from then on. Bytes are removed from m_in as each stage consumes them, and body
 * bytes gather in m_data until takeData. m_headBytes adds up the final head, the interim heads and
 * the trailers against MaxHeadBytes.
 */
#include "platform/net/ResponseReader.h"

#include <algorithm>

namespace rir::net {

// Setting Failed makes every later call to next return Failed.
ResponseReader::Event ResponseReader::fail(const QString& message)
{
    m_stage = Stage::Failed;
    m_error = message;
    return Event::Failed;
}

ResponseReader::Event ResponseReader::failHeadTooLarge()
{
    m_headTooLarge = true;
    return fail(QStringLiteral("The reply's heads are larger than %1 bytes").arg(MaxHeadBytes));
}

// Returns true with the line, stripped of its LF and any CR. Returning false with failed unset
// means wait for more bytes.
bool ResponseReader::takeLine(QByteArray& line, qsizetype maxLength, bool& failed)
{
    failed = false;
    const qsizetype end = m_in.indexOf('\n');
    // The extra byte allows for a trailing CR. With maxLength 1, "\r\n" (end 1) passes, while
    // "ab\r\n" (end 3 > 2) fails; a buffer already longer than the limit fails before its LF
    // arrives.
    if (end < 0 ? m_in.size() > maxLength + 1 : end > maxLength + 1) {
        failed = true;
        fail(QStringLiteral("The reply holds an overlong line"));
        return false;
    }
    if (end < 0) {
        // The connection is closed and the line has no LF, so the line can never complete.
        if (m_closed) {
            failed = true;
            m_cutOff = true;
            fail(QStringLiteral("The server closed the connection before the reply was complete"));
        }
        return false;
    }
    line = m_in.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_in.remove(0, end + 1);
    return true;
}

ResponseReader::Event ResponseReader::readHead()
{
    // The bytes searched before hold no end but perhaps its first three: a head that drips in
    // is searched once, not again from its start at every piece.
    const qsizetype from = std::max<qsizetype>(0, m_headSearched - 3);
    // Both the CRLF form and the bare-LF form of the blank line are accepted, and whichever comes
    // first ends the head.
    qsizetype end = m_in.indexOf("\r\n\r\n", from);
    qsizetype separator = 4;
    const qsizetype bare = m_in.indexOf("\n\n", from);
    if (bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        separator = 2;
    }
    // Unfinished, the bytes read may hold the first three of the end's four.
    if (m_headBytes + (end < 0 ? m_in.size() - 3 : end) > MaxHeadBytes)
        return failHeadTooLarge();
    // Remembers how far the search went, so the next piece resumes three bytes before that point.
    if (end < 0) {
        m_headSearched = m_in.size();
        if (!m_closed)
            return Event::NeedMore;
        m_cutOff = true;
        return fail(QStringLiteral("The server closed the connection before the reply was complete"));
    }
    ResponseHead head;
    // Only the bytes before the separator are parsed.
    const bool ok = parseResponseHead(QByteArrayView(m_in).first(end), head);
    m_in.remove(0, end + separator);
    m_headSearched = 0;
    // The separator counts toward the limit: a 100-byte head ending in CRLFCRLF adds 104.
    m_headBytes += end + separator;
    if (!ok)
        return fail(QStringLiteral("The reply's head is malformed"));
    if (head.status < 200) {
        // An interim answer ("100 Continue"): the final head follows.
        if (++m_interimHeads > MaxInterimHeads)
            return fail(QStringLiteral("The reply sends too many interim answers"));
        // Recurses on the bytes left after the interim head, at most MaxInterimHeads + 1 levels
        // deep.
        return readHead();
    }

    // How the body is delimited: chunks, a length, or the close.
    const auto valuesOf = [&](const char* name) {
        QList<QByteArray> values;
        for (const auto& header : head.headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                values.append(header.second);
        return values;
    };
    const QList<QByteArray> codings = valuesOf("Transfer-Encoding");
    const QList<QByteArray> lengths = valuesOf("Content-Length");
    m_length = -1;
    // Content-Length is used only when there is no Transfer-Encoding; with both present, the
    // length stays -1.
    if (codings.isEmpty() && !lengths.isEmpty()) {
        m_length = contentLengthOf(lengths);
        if (m_length < 0)
            return fail(QStringLiteral("The reply's Content-Length is malformed"));
    }
    // Only the final coding counts: "gzip, chunked" is chunked, while "chunked, gzip" is not and
    // runs to the close.
    const bool chunked = !codings.isEmpty() && codings.last().split(',').last().trimmed().toLower() == "chunked";
    m_head = std::move(head);
    // Replies to HEAD, 204, 304 and Content-Length 0 have no body, and they end right after the
    // head.
    if (m_headRequest || m_head.status == 204 || m_head.status == 304 || (!chunked && m_length == 0)) {
        m_stage = Stage::Done;
    } else if (chunked) {
        m_stage = Stage::ChunkSize;
    } else {
        m_stage = Stage::Body;
        // A length of -1 means the body runs until the close.
        m_remaining = m_length;
    }
    return Event::Head;
}

ResponseReader::Event ResponseReader::takeBody()
{
    if (m_in.isEmpty()) {
        if (!m_closed)
            return Event::NeedMore;
        // The close completes only a body with no announced length; a close in any other body
        // stage is a cut-off.
        if (m_stage == Stage::Body && m_remaining < 0) {
            m_stage = Stage::Done; // the body runs to the close
            return Event::Done;
        }
        m_cutOff = true;
        return fail(QStringLiteral("The server closed the connection before the reply was complete"));
    }
    // Takes everything buffered when the length is unknown, otherwise at most what is left. With
    // 10 remaining and 25 buffered, it takes 10 and leaves 15 for the next stage.
    const qsizetype take = m_remaining < 0 ? m_in.size() : qsizetype(std::min<qint64>(m_remaining, m_in.size()));
    m_data += m_in.left(take);
    m_in.remove(0, take);
    if (m_remaining > 0) {
        m_remaining -= take;
        if (m_remaining == 0)
            m_stage = m_stage == Stage::ChunkData ? Stage::ChunkEnd : Stage::Done;
    }
    return Event::Data;
}

// Loops through the chunk-framing stages without returning, so one call crosses size lines and
// chunk ends until it reaches data, the need for more bytes, or the end.
ResponseReader::Event ResponseReader::next()
{
    for (;;) {
        QByteArray line;
        bool failed = false;
        switch (m_stage) {
        case Stage::Done:
            return Event::Done;
        case Stage::Failed:
            return Event::Failed;
        case Stage::Head:
            return readHead();
        case Stage::Body:
        case Stage::ChunkData:
            return takeBody();
        case Stage::ChunkSize: {
            if (!takeLine(line, MaxChunkLine, failed))
                return failed ? Event::Failed : Event::NeedMore;
            const qint64 size = chunkSizeOf(line);
            if (size < 0)
                return fail(QStringLiteral("The reply holds a malformed chunk size"));
            m_remaining = size;
            // A zero-size chunk ends the body, and the trailers follow it.
            m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::ChunkEnd:
            // A limit of 1 admits only an empty line or a lone CR after the chunk's data.
            if (!takeLine(line, 1, failed))
                return failed ? Event::Failed : Event::NeedMore;
            if (!line.isEmpty())
                return fail(QStringLiteral("A chunk of the reply does not end where its size says"));
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailers:
            // Trailers get what is left of the head budget: after 64,000 head bytes, 1,536 remain.
            if (!takeLine(line, std::max<qsizetype>(0, MaxHeadBytes - m_headBytes), failed)) {
                // When the line fails and the connection was not cut off, the line was too long,
                // which means the head budget is exhausted.
                if (failed && !m_cutOff)
                    return failHeadTooLarge();
                return failed ? Event::Failed : Event::NeedMore;
            }
            // Every line counts as ending in CRLF, even when only LF was sent.
            m_headBytes += line.size() + 2;
            if (line.isEmpty()) {
                m_stage = Stage::Done;
                return Event::Done;
            }
            break;
        }
    }
}

} // namespace rir::net
