#include <map>
#include <string>
#include <utility>

#include "Vozureru/MulticastDNS/Packet.h"

namespace MulticastDNS {
namespace {

/// Builds one query: questions first, then known answers.
class QueryWriter {
public:
    /// These add nothing and return false when the packet might not have room.
    [[nodiscard]] bool AddQuestion(const RecordKey& key) {
        if (!HasRoomFor(GetKeySize(key)))
            return false;
        AppendKey(key);
        Store(kQuestionCountOffset, ++mQuestionCount);
        return true;
    }

    [[nodiscard]] bool AddKnownAnswer(const ResourceRecord& record) {
        if (!HasRoomFor(GetKeySize(record.key) + sizeof(u32) + sizeof(u16) + record.data.size() +
                        record.target.GetBytes().size()))
            return false;
        AppendKey(record.key);
        AppendWord(record.timeToLive >> 16);
        AppendWord(record.timeToLive);
        AppendWord(0);
        const std::size_t dataStart = mPacket.size();
        AppendBytes(record.data);
        if (record.HasTarget())
            AppendName(record.target);
        Store(dataStart - sizeof(u16), mPacket.size() - dataStart);
        Store(kAnswerCountOffset, ++mAnswerCount);
        return true;
    }

    /// Hands the packet over and begins an empty one.
    Packet Finish(u16 flags) {
        Store(kFlagsOffset, flags);
        return std::exchange(*this, {}).mPacket;
    }

private:
    static constexpr std::size_t kFlagsOffset = 2;
    static constexpr std::size_t kQuestionCountOffset = 4;
    static constexpr std::size_t kAnswerCountOffset = 6;

    static std::size_t GetKeySize(const RecordKey& key) {
        return key.name.GetBytes().size() + sizeof(key.type) + sizeof(kClassIN);
    }

    bool HasRoomFor(std::size_t size) const { return size <= kMaxQuerySize - mPacket.size(); }

    void Store(std::size_t offset, std::size_t word) {
        mPacket[offset] = static_cast<u8>(word >> 8);
        mPacket[offset + 1] = static_cast<u8>(word);
    }

    void AppendWord(std::size_t word) {
        mPacket.resize(mPacket.size() + sizeof(u16));
        Store(mPacket.size() - sizeof(u16), word);
    }

    void AppendBytes(Duvi::ByteSpan bytes) {
        mPacket.insert(mPacket.end(), bytes.begin(), bytes.end());
    }

    void AppendKey(const RecordKey& key) {
        AppendName(key.name);
        AppendWord(static_cast<u16>(key.type));
        AppendWord(kClassIN);
    }

    void AppendName(const DomainName& name) {
        for (Duvi::ByteSpan rest = name.GetBytes(); rest[0] != 0;) {
            const auto [suffix, isNew] =
                mSuffixOffsets.try_emplace(std::string(rest.begin(), rest.end()), mPacket.size());
            if (!isNew)
                return AppendWord(kNamePointerMark | suffix->second);
            AppendBytes(rest.first(1u + rest[0]));
            rest = rest.subspan(1u + rest[0]);
        }
        mPacket.push_back(0);
    }

    Packet mPacket = Packet(kHeaderSize);
    std::map<std::string, std::size_t> mSuffixOffsets;
    u16 mQuestionCount = 0;
    u16 mAnswerCount = 0;
};

}  // namespace

std::vector<Packet> WriteQueries(std::span<const RecordKey> questions,
                                 std::span<const ResourceRecord> knownAnswers) {
    std::vector<Packet> packets;
    QueryWriter writer;
    while (!questions.empty()) {
        std::size_t count = 0;
        while (count < questions.size() && writer.AddQuestion(questions[count]))
            ++count;
        for (const ResourceRecord& answer : knownAnswers) {
            const auto asksForIt = [&](const RecordKey& key) {
                return key.IsAnsweredBy(answer.key);
            };
            if (std::ranges::none_of(questions.first(count), asksForIt))
                continue;
            while (!writer.AddKnownAnswer(answer))
                packets.push_back(writer.Finish(kMoreKnownAnswersFlag));
        }
        packets.push_back(writer.Finish(0));
        questions = questions.subspan(count);
    }
    return packets;
}

}  // namespace MulticastDNS
