// A server's reply read by the response reader, fed in pieces whose size the input chooses:
// no crash, one head before any body byte, no more body than was sent, an end after the close,
// and the same outcome (a head too large included) as when the reply arrives at once.
#include "platform/net/ResponseReader.h"

#include <cstdint>
#include <cstdlib>

using rir::net::ResponseReader;

namespace {

struct Outcome {
    bool done = false;
    bool headTooLarge = false; // failed so, rather than for malformed or cut-off bytes
    int status = 0;
    QByteArray body;
    bool operator==(const Outcome&) const = default;
};

Outcome read(const QByteArray& bytes, qsizetype piece, bool headRequest)
{
    ResponseReader reader(headRequest);
    Outcome out;
    bool sawHead = false;
    bool closed = false;
    qsizetype pos = 0;
    for (;;) {
        switch (reader.next()) {
        case ResponseReader::Event::NeedMore:
            if (closed)
                std::abort(); // the close must end the reply
            if (pos < bytes.size()) {
                reader.feed(bytes.mid(pos, piece));
                pos += piece;
            } else {
                reader.close();
                closed = true;
            }
            break;
        case ResponseReader::Event::Head:
            if (sawHead || reader.head().status < 200 || reader.head().status > 999)
                std::abort();
            sawHead = true;
            out.status = reader.head().status;
            break;
        case ResponseReader::Event::Data:
            if (!sawHead)
                std::abort();
            out.body += reader.takeData();
            if (out.body.size() > bytes.size())
                std::abort();
            break;
        case ResponseReader::Event::Done:
            if (!sawHead || reader.next() != ResponseReader::Event::Done)
                std::abort();
            out.done = true;
            return out;
        case ResponseReader::Event::Failed:
            if (reader.error().isEmpty() || reader.next() != ResponseReader::Event::Failed)
                std::abort();
            if (reader.headTooLarge() && reader.cutOff())
                std::abort();
            out.body.clear();
            out.status = 0;
            out.headTooLarge = reader.headTooLarge();
            return out;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool headRequest = data[0] & 1;
    const qsizetype piece = 1 + data[1] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if (read(bytes, piece, headRequest) != read(bytes, bytes.size() + 1, headRequest))
        std::abort(); // the outcome depends on how the reply was split
    return 0;
}
