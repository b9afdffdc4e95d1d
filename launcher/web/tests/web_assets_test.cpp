// Checks the front end as the launcher embeds it: the pages sit under ":/web" without any
// explicit resource initialisation, and every asset they reference is embedded beside them.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Every src, href and url() target of a page, as written in it.
QStringList references(const QString& page) {
    static const QRegularExpression pattern(
        R"re((?:src|href)="([^"]+)"|url\(\s*['"]?([^'")]+)['"]?\s*\))re");
    QStringList found;
    for (auto it = pattern.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        found << (match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2));
    }
    return found;
}

class WebPage : public ::testing::TestWithParam<const char*> {};

TEST_P(WebPage, IsEmbeddedWithEveryLocalAssetItReferences) {
    const QString page = read_resource(QStringLiteral(":/web/") + GetParam());
    ASSERT_FALSE(page.isEmpty()) << GetParam() << " is not embedded under :/web";
    int local = 0;
    for (const QString& target : references(page)) {
        if (target.startsWith(QStringLiteral("qrc:///qtwebchannel/"))) {
            continue;
        }
        // Relative links keep the pages working under the launcher's own scheme.
        ASSERT_TRUE(target.startsWith(QStringLiteral("./"))) << qPrintable(target);
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/web/") + target.mid(2))) << qPrintable(target);
        ++local;
    }
    EXPECT_GT(local, 0) << "no bundled script, style or image found in " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Pages, WebPage, ::testing::Values("index.html", "splashscreen.html"));

TEST(WebIndexPage, LoadsTheChannelScriptAsAClassicScript) {
    const QString page = read_resource(QStringLiteral(":/web/index.html"));
    static const QRegularExpression classic(
        R"re(<script\s+src="qrc:///qtwebchannel/qwebchannel\.js"\s*>)re");
    EXPECT_TRUE(classic.match(page).hasMatch()) << qPrintable(page);
}

}  // namespace
