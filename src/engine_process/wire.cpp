/*
 * Turns test requests and engine messages into length-prefixed CBOR frames and back. Sending wraps
 * a record's JSON form in a one-member object keyed by its kind, encodes it as CBOR after four
 * reserved bytes, then writes the payload's length into those bytes. Reading runs the other way:
 * FrameReader cuts whole payloads out of the byte stream, parse decodes the CBOR through a
 * depth-limited builder, and the single key chooses the record type. Errors from the JSON library
 * and from the record descriptions both leave as WireError, so callers catch one type.
 */
#include "engine_process/wire.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/record_json.h"

namespace quorvane::wire {

namespace {

using Json = nlohmann::json;

// A message is one object with one member: the kind's name and its record.
constexpr std::string_view REQUEST_KIND = "request";
// Entry i names alternative i of Message: frame picks a name by the variant's index, and read_kind
// maps a name back to the index at the same position.
constexpr std::array<std::string_view, std::variant_size_v<Message>> MESSAGE_KINDS = {
    "progress", "sample", "result", "failure", "split_failure", "other_failure",
};

// The deepest a message nests (message, result, page, resources, resource)
// with room to spare. CBOR's reader descends once per level, so a frame of
// nothing but opening brackets must be stopped before the stack is.
constexpr std::size_t MAX_DEPTH = 16;

// nlohmann's own document builder, stopped at MAX_DEPTH.
class BoundedBuilder {
public:
    // With exceptions allowed, a CBOR syntax error reaching parse_error is thrown as the library's
    // exception, which parse turns into WireError.
    explicit BoundedBuilder(Json& document) : builder_(document, true) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return builder_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return builder_.string(value); }
    bool binary(Json::binary_t& value) { return builder_.binary(value); }
    // Depth is counted before delegating, so a container one level past MAX_DEPTH is refused
    // before any of it is built; returning false makes sax_parse stop and return false.
    bool start_object(std::size_t count) { return deeper() && builder_.start_object(count); }
    bool key(Json::string_t& value) { return builder_.key(value); }
    // Each closing container undoes one deeper() call; the count stays balanced because parsing
    // ends at the first refusal.
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t count) { return deeper() && builder_.start_array(count); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& error) {
        return builder_.parse_error(at, token, error);
    }

private:
    // The outer message object is depth 1: the sixteenth nested container passes, the seventeenth
    // fails.
    bool deeper() { return ++depth_ <= MAX_DEPTH; }

    nlohmann::detail::json_sax_dom_parser<Json> builder_;
    std::size_t depth_ = 0;
};

Json parse(std::string_view payload) {
    Json document;
    BoundedBuilder builder(document);
    try {
        // Strict mode makes bytes left over after the value an error. Library errors throw, so a
        // false return means a handler refused, which in this builder is only the depth check.
        if (!Json::sax_parse(payload, &builder, Json::input_format_t::cbor, true))
            throw WireError("message nested too deeply");
    } catch (const Json::exception& error) {
        throw WireError(std::string("not a message: ") + error.what());
    }
    return document;
}

std::string frame_of(std::string_view kind, Json body) {
    Json message = Json::object();
    message[std::string(kind)] = std::move(body);
    // Four zero bytes hold the place of the length; to_cbor appends the encoding after them.
    std::string bytes(4, '\0');
    Json::to_cbor(message, bytes);
    const std::size_t length = bytes.size() - 4;
    // The reader refuses the same bound, so a frame that passed here could never be read at the
    // other end.
    if (length > MAX_FRAME_BYTES) throw WireError("message too long to send");
    // Least significant byte first: a length of 300 (0x12C) becomes 0x2C, 0x01, 0x00, 0x00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    return bytes;
}

// The only member of a message, as (kind, record).
std::pair<std::string, const Json*> kind_and_body(const Json& message) {
    // Any other shape (an array, an empty object, two keys) is refused. The returned pointer
    // points into `message`, which both callers keep alive while the body is read.
    if (!message.is_object() || message.size() != 1) throw WireError("not a message");
    const auto only = message.begin();
    return {only.key(), &only.value()};
}

template <typename Record>
Record read_body(const Json& body) {
    try {
        return record_from_json<Record>(body);
    } catch (const DescriptionError& error) {
        throw WireError(error.what());
    }
}

template <std::size_t Index = 0>
Message read_kind(std::string_view kind, const Json& body) {
    // Reached after every name has failed to match, e.g. for a kind of "request".
    if constexpr (Index == std::variant_size_v<Message>) {
        throw WireError("unknown message");
    } else {
        // "sample" matches at index 1, so the body is read as Sample and placed as alternative 1.
        if (kind == MESSAGE_KINDS[Index]) return Message(std::in_place_index<Index>,
                                                         read_body<std::variant_alternative_t<Index, Message>>(body));
        return read_kind<Index + 1>(kind, body);
    }
}

template <typename Record>
Json body_of(const Record& record) {
    try {
        // A record that cannot be described, such as a non-finite number, surfaces to the sender
        // as WireError.
        return record_to_json(record);
    } catch (const DescriptionError& error) {
        throw WireError(error.what());
    }
}

}  // namespace

std::string frame(const TestRequest& request) { return frame_of(REQUEST_KIND, body_of(request)); }

std::string frame(const Message& message) {
    // Name and record both come from the same alternative: the name by index(), the record by
    // visit.
    return std::visit([&](const auto& record) { return frame_of(MESSAGE_KINDS[message.index()], body_of(record)); },
                      message);
}

TestRequest read_request(std::string_view payload) {
    const Json message = parse(payload);
    const auto [kind, body] = kind_and_body(message);
    // A message frame arriving where a request is expected is refused rather than misread.
    if (kind != REQUEST_KIND) throw WireError("not a test request");
    return read_body<TestRequest>(*body);
}

Message read_message(std::string_view payload) {
    const Json message = parse(payload);
    const auto [kind, body] = kind_and_body(message);
    return read_kind(kind, *body);
}

void FrameReader::add(std::string_view bytes) {
    // Drop what has been handed out once it is most of the buffer, so a long
    // test does not keep every frame it ever received.
    if (start_ > 0 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> FrameReader::next() {
    // The length prefix itself is not complete yet.
    if (buffer_.size() - start_ < 4) return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= std::uint32_t{static_cast<std::uint8_t>(buffer_[start_ + static_cast<std::size_t>(i)])} << (8 * i);
    // Checked as soon as the prefix is in, so a garbage length fails at once instead of waiting
    // for up to 64 MiB that never comes.
    if (length > MAX_FRAME_BYTES) throw WireError("frame longer than any message");
    // Safe to subtract: at least four bytes lie past start_.
    if (buffer_.size() - start_ - 4 < length) return std::nullopt;
    std::string payload = buffer_.substr(start_ + 4, length);
    // The handed-out bytes stay in the buffer until add compacts them.
    start_ += 4 + length;
    return payload;
}

}  // namespace quorvane::wire
