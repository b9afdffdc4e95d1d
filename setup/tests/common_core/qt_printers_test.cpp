/*
 * Checks through PrintToString that the printers header makes GoogleTest show Qt strings, byte
 * arrays, string lists, pair lists, maps and variants as quoted text.
 */
#include "qt_printers.hpp"

#include <gmock/gmock.h>

#include <QList>
#include <QStringList>

namespace {

using ::testing::PrintToString;

// The map cases expect keys in sorted order, as QMap keeps them: event_id is given first but
// prints after b, and an empty map prints as bare braces.
TEST(QtPrintersTest, QtValuesPrintAsTheirText) {
    const struct {
        std::string printed;
        std::string expected;
    } cases[] = {
        {PrintToString(QString("Velmora.exe")), R"("Velmora.exe")"},
        {PrintToString(QString()), R"("")"},
        {PrintToString(QByteArray("a\nb")), R"("a\nb")"},
        {PrintToString(QStringList{"/FI", "imagename eq Velmora.exe"}),
         R"({ "/FI", "imagename eq Velmora.exe" })"},
        {PrintToString(QList<QPair<QString, QString>>{{"udid", "38"}, {"Publisher", ""}}),
         R"({ ("udid", "38"), ("Publisher", "") })"},
        {PrintToString(QMap<QString, QString>{{"event_id", "16-002"}, {"b", "2"}}),
         R"({ "b": "2", "event_id": "16-002" })"},
        {PrintToString(QMap<QString, QString>{}), "{}"},
        {PrintToString(QMap<QString, QVariant>{{"a", 3}, {"b", QVariant()}}),
         R"({ "a": QVariant(int, "3"), "b": QVariant() })"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.printed, c.expected);
    }
}

// Only the As Text part is checked, so the rest of the printed form of non-ASCII text may vary.
TEST(QtPrintersTest, TextBeyondAsciiReadsAsText) {
    EXPECT_THAT(PrintToString(QString("安装中")), ::testing::HasSubstr("As Text: \"安装中\""));
}

}  // namespace
