/*
 * Checks how certificate pins are written and derived. normal_pin brings a typed pin to 64
 * lower-case hexadecimal digits or gives nothing, while certificate_pin and pem_pin compute a pin
 * from DER bytes and from PEM text. The computed pins must already be in normal form, so that both
 * sorts can be compared as plain strings.
 */
#include "native/link/certificate.h"
#include "native/link/pin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string const HEX = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A text as typed and its normal form; nullopt where the text is no pin.
struct PinCase {
    std::string text;
    std::optional<std::string> pin;
};

TEST(Pin, TheRuleOfAPin)
{
    std::string grouped;
    std::string upper;
    for (std::size_t i = 0; i < HEX.size(); i += 2) {
        // A colon goes before each pair but the first: "00:11:22" and so on.
        grouped += (i ? ":" : "") + HEX.substr(i, 2);
        upper += static_cast<char>(std::toupper(HEX[i]));
        upper += static_cast<char>(std::toupper(HEX[i + 1]));
    }
    // Colons are dropped wherever they stand and blanks only at the ends: a blank between digits
    // spoils the pin.
    PinCase const cases[] = {
        { HEX, HEX },
        { grouped, HEX },
        { upper, HEX },
        { "  " + HEX + "\t", HEX },
        { "::" + HEX + ":", HEX },
        { "", std::nullopt },
        { ":::", std::nullopt },
        { HEX.substr(1), std::nullopt }, // 63 digits
        { HEX + "0", std::nullopt }, // 65 digits
        { HEX.substr(1) + "g", std::nullopt },
        { HEX.substr(0, 32) + " " + HEX.substr(32), std::nullopt },
        { "sha256:" + HEX, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(native::normal_pin(c.text), c.pin);
    }
}

TEST(Pin, OfACertificateIsTheDigestOfItsWholeDer)
{
    // SHA-256 of the three bytes "abc".
    std::uint8_t const der[] = { 'a', 'b', 'c' };
    // These bytes are no certificate, so the digest is taken without parsing them.
    EXPECT_EQ(native::certificate_pin(der), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto pair = native::make_self_signed("pin test");
    ASSERT_TRUE(pair.ok()) << pair.detail();
    auto pin = native::pem_pin(pair->certificate);
    ASSERT_TRUE(pin.ok()) << pin.detail();
    EXPECT_EQ(native::normal_pin(pin.value()), pin.value());
    // Each pair is new, and so is its pin.
    auto other = native::make_self_signed("pin test");
    ASSERT_TRUE(other.ok());
    EXPECT_NE(native::pem_pin(other->certificate).value_or(""), pin.value());

    // The last text has proper PEM markers around a body that is not base64.
    for (std::string_view bad :
        { "", "not a certificate", "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n" }) {
        auto refused = native::pem_pin(bad);
        EXPECT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(refused.why(), "bad_certificate");
    }
}

}
