/*
 * Tests the pieces of the encrypted profile envelope: strict base64, a zlib writer, and
 * CipherEnvelope. seal encrypts a plaintext with AES-128-CBC under a 16-byte IV and signs the IV
 * and ciphertext texts with HMAC-SHA256, giving iv and value as base64 and mac as hex. json writes
 * the three texts, parse reads them back, and open checks the mac before it decodes and decrypts.
 * Known answers from openssl pin the cipher and the mac; the other tests probe which malformed
 * inputs each step refuses and which error each gives.
 */
#include "profile/cipher_envelope.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "inflate.hpp"

namespace velmora {
namespace {

// Sixteen characters, the key length AES-128 needs; with_mac uses the same text as the mac key.
constexpr std::string_view kKey = "velmora-demo-key";
// A fixed IV makes seal deterministic, so its output can be compared with openssl's.
constexpr EnvelopeIv kCountingIv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The base64 text seal writes for kCountingIv, as MatchesOpensslForAFixedIv checks.
constexpr const char* kCountingIvText = "AAECAwQFBgcICQoLDA0ODw==";

// Vectors made with the openssl command line:
//   printf '%s' "$P" | openssl enc -aes-128-cbc -K 76656c6d6f72612d64656d6f2d6b6579
//       -iv 000102030405060708090a0b0c0d0e0f -nosalt -A -base64
//   printf '%s%s' "$IV_TEXT" "$VALUE" | openssl dgst -sha256 -hmac velmora-demo-key
struct KnownAnswer {
    std::string plaintext;
    std::string value;
    std::string mac;  // empty: not computed for this vector
};

const KnownAnswer kKnownAnswers[] = {
    {R"({"channelId":"5028","udid":"01ARZ3NDEKTSV4RRFFQ69G5FAV"})",
     "CtKzrvgLMluS7PuuX4R+jom4jwuY5dsH+M7ecWQLhKPz5ln02NRriXNatTSJg6DSFtzPvarKdrLVQgnVwOEkSg==",
     "e8d3f63578fcec90a16e30dbf000e4cf4c8acefb8b9758f5d31e501d25c1572a"},
    // A whole block of plaintext gets a whole block of padding.
    {"0123456789abcdef", "LgczUqj6DzJ9Rq6QNQHbm9mlwwX3vDrL8ztULmLIWIo=", ""},
    {"", "SsgHY3ASF6mZT0E3rQ91rw==", ""},
};

// Gives an envelope whose mac is right for the iv and value exactly as given, blanks included, so
// a test can reach the checks that come after the mac.
CipherEnvelope with_mac(std::string iv, std::string value) {
    std::string mac = envelope_mac(kKey, iv, value);
    return {std::move(iv), std::move(value), std::move(mac)};
}

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    // Inputs of 0 to 6 bytes cover two, one and no pad characters; the last two use bytes that map
    // to '+' and '/'.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x01", "//4B"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
}

TEST(Base64, RefusesAnythingButCanonicalPaddedText) {
    // Only the standard alphabet with full padding, zero spare bits and no whitespace anywhere is
    // accepted.
    const char* refused[] = {
        "Zg",            // padding left out
        "Zg=",           // padding cut short
        "Zh==",          // bits after the last byte not zero
        "Zm9=",          // same, with one pad
        "Zg==Zg==",      // padding inside the text
        "====",          // padding only
        "Z===",          // a single digit cannot carry a byte
        " Zg==",         // leading blank
        "Zg== ",         // trailing blank
        "Zg==\n",        // trailing line end
        "Zm9v\r\nYmFy",  // line break inside
        "Zm-v",          // URL-safe alphabet
        "Zm_v",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(base64_decode(text).has_value()) << '"' << text << '"';
    }
}

TEST(Zlib, WritesALevelNineStreamThatInflatesBack) {
    const std::string input(300, 'a');
    const std::string stream = zlib_compress(input);
    // Two header bytes and the four-byte Adler-32 trailer are the least a zlib stream can hold.
    ASSERT_GE(stream.size(), 6u);
    // CMF 0x78: deflate with a 32 KiB window; FLG 0xDA: best compression, valid check bits.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0xDA);
    // Inflating back to the input shows the stream body is valid, not just the header.
    EXPECT_EQ(testing::inflate(stream), input);
}

TEST(CipherEnvelopeSeal, MatchesOpensslForAFixedIv) {
    for (const KnownAnswer& known : kKnownAnswers) {
        const CipherEnvelope envelope = CipherEnvelope::seal(known.plaintext, kKey, kCountingIv);
        EXPECT_EQ(envelope.iv, kCountingIvText);
        EXPECT_EQ(envelope.value, known.value) << known.plaintext;
        if (!known.mac.empty()) {
            EXPECT_EQ(envelope.mac, known.mac);
        }
    }
}

TEST(CipherEnvelopeOpen, OpensEnvelopesSealedByOpenssl) {
    for (const KnownAnswer& known : kKnownAnswers) {
        // with_mac recomputes the mac, so this covers decrypting openssl's ciphertext, the empty
        // plaintext included.
        const CipherEnvelope envelope = with_mac(kCountingIvText, known.value);
        const Result<std::string> plaintext = envelope.open(kKey);
        ASSERT_TRUE(plaintext.ok()) << plaintext.error().debug();
        EXPECT_EQ(*plaintext, known.plaintext);
    }
}

TEST(CipherEnvelopeSeal, UsesAFreshIvEachTimeAndRoundTrips) {
    const std::string plaintext = R"({"data":{"version":"1.2.0","note":"\u00e9\u4e2d"}})";
    // Without an IV argument seal picks one per call; different iv and value texts across two
    // calls show it is not fixed.
    const CipherEnvelope first = CipherEnvelope::seal(plaintext, kKey);
    const CipherEnvelope second = CipherEnvelope::seal(plaintext, kKey);
    EXPECT_NE(first.iv, second.iv);
    EXPECT_NE(first.value, second.value);
    for (const CipherEnvelope& envelope : {first, second}) {
        // The round trip goes through the JSON text, so json and parse must agree on keys and
        // escaping.
        const Result<CipherEnvelope> parsed = CipherEnvelope::parse(envelope.json());
        ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
        const Result<std::string> opened = parsed->open(kKey);
        ASSERT_TRUE(opened.ok()) << opened.error().debug();
        EXPECT_EQ(*opened, plaintext);
    }
}

TEST(CipherEnvelopeJson, IsCompactWithTheThreeKeys) {
    const CipherEnvelope envelope{"I+/=", "V", "m"};
    // Keys come out as iv, mac, value whatever the field order, with no spaces and '/' left
    // unescaped.
    EXPECT_EQ(envelope.json(), R"({"iv":"I+/=","mac":"m","value":"V"})");
}

TEST(CipherEnvelopeOpen, AcceptsBlanksAroundTheIvOnly) {
    const CipherEnvelope sealed = CipherEnvelope::seal("{}", kKey);
    const Result<std::string> blank_iv =
        with_mac(" \t" + sealed.iv + " \n", sealed.value).open(kKey);
    ASSERT_TRUE(blank_iv.ok()) << blank_iv.error().debug();
    EXPECT_EQ(*blank_iv, "{}");
    // The same blanks around the value are refused.
    EXPECT_FALSE(with_mac(sealed.iv, " " + sealed.value + " ").open(kKey).ok());
}

TEST(CipherEnvelopeOpen, RefusesAWrongMacBeforeLookingAtTheCiphertext) {
    const CipherEnvelope sealed = CipherEnvelope::seal("{}", kKey);
    std::string flipped = sealed.mac;
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    std::string upper = sealed.mac;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const CipherEnvelope refused[] = {
        {sealed.iv, sealed.value, flipped},
        {sealed.iv, sealed.value, upper},
        {sealed.iv, sealed.value, ""},
        {sealed.iv, sealed.value, sealed.mac.substr(0, 63)},
        {sealed.iv, sealed.value, sealed.mac + "0"},
        // The mac covers the texts as sent: a blank added to the iv breaks it.
        {" " + sealed.iv, sealed.value, sealed.mac},
        // Undecodable ciphertext still fails on the mac, which is checked first.
        {sealed.iv, "not base64", sealed.mac},
    };
    for (const CipherEnvelope& envelope : refused) {
        const Result<std::string> opened = envelope.open(kKey);
        ASSERT_FALSE(opened.ok()) << envelope.json();
        // Every broken mac gives the same JsonError, whatever was wrong.
        EXPECT_EQ(opened.error().debug(),
                  R"(JsonError("the remote json response is can not decrypt to json"))");
    }
    // A different key also fails, and its display text is the unreadable-reply message.
    const Result<std::string> other_key = sealed.open("0123456789abcdef");
    ASSERT_FALSE(other_key.ok());
    EXPECT_EQ(other_key.error().display(),
              std::string("json decode some error ") + kUnreadableReply);
}

TEST(CipherEnvelopeOpen, RefusesMalformedContentBehindAGoodMac) {
    const CipherEnvelope sealed = CipherEnvelope::seal("{}", kKey);
    // with_mac gives each case a valid mac, so each failure comes from the decoding, length,
    // padding or UTF-8 checks after it.
    const std::pair<const char*, CipherEnvelope> cases[] = {
        {"iv not base64", with_mac("AAECAwQFBgcICQoLDA0ODw=", sealed.value)},
        {"iv of 8 bytes", with_mac("AAECAwQFBgc=", sealed.value)},
        {"iv of 17 bytes", with_mac("AAECAwQFBgcICQoLDA0ODxA=", sealed.value)},
        {"value not base64", with_mac(sealed.iv, sealed.value + "\n")},
        {"empty value", with_mac(sealed.iv, "")},
        {"value not a whole block", with_mac(kCountingIvText, "AAECAwQFBgcICQoLDA0O")},
        // openssl enc -nopad of "0123456789abcdef": the last byte is no valid pad length.
        {"bad padding", with_mac(kCountingIvText, "LgczUqj6DzJ9Rq6QNQHbmw==")},
        // openssl enc of {"data":"\xff"}.
        {"plaintext not UTF-8", with_mac(kCountingIvText, "J3KlKM5/AakO7UtJt1yFow==")},
    };
    for (const auto& [what, envelope] : cases) {
        const Result<std::string> opened = envelope.open(kKey);
        ASSERT_FALSE(opened.ok()) << what;
        EXPECT_EQ(opened.error().kind(), LauncherError::Kind::JsonError) << what;
        // The message differs from the mac failure's, which keeps these errors apart from a broken
        // mac.
        EXPECT_NE(opened.error().display(),
                  std::string("json decode some error ") + kUnreadableReply)
            << what;
    }
}

TEST(CipherEnvelopeParse, ReadsTheThreeTextsInAnyOrder) {
    // Key order does not matter, other keys are ignored, and the iv keeps its blanks, which only
    // open trims.
    const Result<CipherEnvelope> parsed =
        CipherEnvelope::parse(R"({"value":"V","extra":[1,{}],"mac":"M","iv":" I "})");
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    EXPECT_EQ(parsed->iv, " I ");
    EXPECT_EQ(parsed->value, "V");
    EXPECT_EQ(parsed->mac, "M");
}

TEST(CipherEnvelopeParse, ReplacesMalformedUtf8BeforeParsing) {
    const Result<CipherEnvelope> parsed =
        CipherEnvelope::parse("{\"iv\":\"a\xff\",\"value\":\"v\",\"mac\":\"m\",\"x\":\"\xc3\"}");
    ASSERT_TRUE(parsed.ok()) << parsed.error().debug();
    // EF BF BD is the UTF-8 encoding of U+FFFD, the replacement character.
    EXPECT_EQ(parsed->iv, "a\xEF\xBF\xBD");
}

TEST(CipherEnvelopeParse, ReadsAMissingOrNonTextMacAsOneThatNeverMatches) {
    // A missing mac and a numeric one both parse; open then fails as it does for a wrong mac.
    for (const char* json : {R"({"iv":"I","value":"V"})", R"({"iv":"I","value":"V","mac":7})"}) {
        const Result<CipherEnvelope> parsed = CipherEnvelope::parse(json);
        ASSERT_TRUE(parsed.ok()) << json;
        const Result<std::string> opened = parsed->open(kKey);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().display(),
                  std::string("json decode some error ") + kUnreadableReply);
    }
}

TEST(CipherEnvelopeParse, RefusesWhatIsNoEnvelope) {
    // Text that is not JSON, JSON that is not an object, and objects without a string iv or value
    // are refused at parse, unlike a missing mac.
    const char* refused[] = {
        "",
        R"({"iv":)",
        R"(["iv","value","mac"])",
        R"("iv")",
        R"({"value":"V","mac":"M"})",
        R"({"iv":"I","mac":"M"})",
        R"({"iv":16,"value":"V","mac":"M"})",
        R"({"iv":"I","value":null,"mac":"M"})",
    };
    for (const char* json : refused) {
        const Result<CipherEnvelope> parsed = CipherEnvelope::parse(json);
        ASSERT_FALSE(parsed.ok()) << json;
        EXPECT_EQ(parsed.error().kind(), LauncherError::Kind::JsonError) << json;
    }
}

}  // namespace
}  // namespace velmora
