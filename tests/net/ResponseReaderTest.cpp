// The response reader at its head limit: the same verdict however the bytes arrive.
#include "platform/net/ResponseReader.h"

#include <gtest/gtest.h>

using rir::net::ResponseReader;

namespace {

// Feeds the reply in pieces and returns the first event that is not NeedMore.
ResponseReader::Event firstEvent(const QByteArray& reply, qsizetype piece)
{
    ResponseReader reader;
    for (qsizetype pos = 0; pos < reply.size(); pos += piece) {
        reader.feed(reply.mid(pos, piece));
        const ResponseReader::Event e = reader.next();
        if (e != ResponseReader::Event::NeedMore)
            return e;
    }
    reader.close();
    return reader.next();
}

} // namespace

TEST(ResponseReader, TheHeadLimitHoldsHoweverTheBytesArrive)
{
    const QByteArray statusLine = "HTTP/1.1 200 OK\r\nX: ";
    auto headOf = [&](qsizetype size) {
        return statusLine + QByteArray(size - statusLine.size(), 'x') + "\r\n\r\n";
    };
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1000), qsizetype(1) << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(firstEvent(headOf(ResponseReader::MaxHeadBytes), piece), ResponseReader::Event::Head);
        EXPECT_EQ(firstEvent(headOf(ResponseReader::MaxHeadBytes + 1), piece), ResponseReader::Event::Failed);
    }
}
