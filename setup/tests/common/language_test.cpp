// Language choice, catalogues and font of one setup program, built once per program with that
// program's resources.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainterPath>
#include <QRawFont>
#include <QTranslator>
#include <QtTest>

#include "common/translation_manager.hpp"

namespace {

// One catalogue text: its translation context and source, and its expected translation for each
// language, in the column order noted below.
struct Entry {
    const char* context;
    const char* source;
    // ko-kr, ja-jp, zh-cn, zh-tw
    const char* translations[4];
};

#if defined(VELMORA_INSTALLER_CATALOGUE)
// Texts the installer's catalogue must translate; a test reads one column of each, or the source
// itself for English.
const Entry kEntries[] = {
    {"Controller", "Confirm", {"확인", "OK", "确认", "確認"}},
    {"Controller",
     "The Velmora uninstaller is running. Please start the installer again once it has finished.",
     {"Velmora 삭제 프로그램이 실행 중입니다. 삭제가 끝난 후 설치 프로그램을 다시 실행해 주세요.",
      "Velmora "
      "アンインストーラーが実行中です。アンインストールが終わってから、もう一度インストーラーを"
      "起動してください。",
      "Velmora 卸载程序正在运行。请在卸载完成后重新启动安装程序。",
      "Velmora 卸載程式正在執行。請在解除安裝完成後重新啟動安裝程式。"}},
    {"InstallOverPage",
     "Installation Complete",
     {"설치 완료", "インストールが完了しました。", "安装完成", "安裝完成"}},
    {"InstallOverPage", "Open", {"바로 열기", "実行する", "立即打开", "立即打開"}},
    {"InstallPage", " and ", {"、", "、", "、", "、"}},
    {"InstallPage",
     "Available Space:",
     {"사용 가능한 공간: ", "利用可能なスペース：", "可用空间：", "可用空間："}},
    {"InstallPage", "Velmora", {"Velmora", "Velmora", "Velmora", "Velmora"}},
    {"InstallPage", "Change", {"변경", "参照", "更改", "更改"}},
    {"InstallPage",
     "Custom Install",
     {"설치 경로 설정", "カスタムインストール", "自定义安装", "自定義安裝"}},
    {"InstallPage",
     "I've read and agreed to",
     {"모두 읽고 동의 ", "私は全てに同意します：", "我已阅读并同意", "我已閱讀並同意"}},
    {"InstallPage", "Install Now", {"바로 설치", "インストールする", "立即安装", "立即安裝"}},
    {"InstallPage",
     "Privacy Policy.",
     {"개인정보 처리방침", "プライバシーポリシー", "隐私政策", "隱私權政策"}},
    {"InstallPage",
     "Required Space:",
     {"압축 해제 필요 공간: ", "解凍に必要なスペース：", "解压所需空间：", "所需空間："}},
    {"InstallPage",
     "Select the installation path",
     {"설치 경로 선택", "インストール先のフォルダ", "选择安装路径", "選擇安裝路徑"}},
    {"InstallPage", "Terms of Service", {"이용약관", "利用規約", "用户协议", "使用者協議"}},
    {"InstallingPage", "Installing", {"설치 중...", "インストール中", "安装中", "安裝中"}},
    {"MainWindow",
     "Are you sure you want to exit the installation?",
     {"설치를 중단하시겠습니까?", "インストールを終了しますか？", "是否退出安装", "是否退出安裝"}},
    {"MainWindow", "Cancel", {"취소", "キャンセル", "取消", "取消"}},
    {"MainWindow", "Velmora", {"Velmora", "Velmora", "Velmora", "Velmora"}},
    {"MainWindow",
     "Velmora Installer",
     {"Velmora 설치 프로그램", "Velmora\u3000インストーラ", "Velmora 安装程序",
      "Velmora 安裝程式"}},
    {"MainWindow", "Confirm", {"확인", "OK", "确认", "確認"}},
    {"MainWindow",
     "Please read and check Terms of Service and Privacy Policy first.",
     {"이용약관 및 개인정보 처리방침을 자세히 읽고 동의해주세요.",
      "利用規約とプライバシーポリシーを閲覧して、同意する必要があります。",
      "请先阅读并勾选用户协议和隐私政策。", "請先閱讀並勾選使用者協議和隱私權政策。"}},
};
// Texts of the other program's catalogue, which this one must not hold.
const std::pair<const char*, const char*> kForeign[] = {
    {"TipsWindow", "Confirm"}, {"UnInstallPage", "Cancel"}, {"MainWindow", "Velmora UnInstaller"}};
#elif defined(VELMORA_UNINSTALLER_CATALOGUE)
// The uninstaller's texts in the same layout; the build's macro decides which of the two tables is
// compiled.
const Entry kEntries[] = {
    {"Controller", "Confirm", {"확인", "OK", "确认", "確認"}},
    {"Controller",
     "The Velmora installer is running. Please start the uninstaller again once it has finished.",
     {"Velmora 설치 프로그램이 실행 중입니다. 설치가 끝난 후 삭제 프로그램을 다시 실행해 주세요.",
      "Velmora インストーラが実行中です。インストールが終わってから、もう一度アンインストーラーを"
      "起動してください。",
      "Velmora 安装程序正在运行。请在安装完成后重新启动卸载程序。",
      "Velmora 安裝程式正在執行。請在安裝完成後重新啟動卸載程式。"}},
    {"Controller", "Velmora", {"Velmora", "Velmora", "Velmora", "Velmora"}},
    {"MainWindow",
     "Velmora UnInstaller",
     {"Velmora 삭제 프로그램", "Velmora アンインストーラー", "Velmora 卸载程序",
      "Velmora 卸載程式"}},
    {"TipsWindow", "Cancel", {"취소", "キャンセル", "取消", "取消"}},
    {"TipsWindow", "Confirm", {"확인", "OK", "确认", "確認"}},
    {"UnInstallJob", "Velmora", {"Velmora", "Velmora", "Velmora", "Velmora"}},
    {"UnInstallOverPage",
     "Complete",
     {"삭제 완료", "アンインストールが完了しました。", "卸载完成", "解除安裝完成"}},
    {"UnInstallOverPage",
     "Meow! See you again in Nimbrel City!",
     {"Nimbrel 시티에서 당신을 기다리겠습니다, 야옹~", "またのご利用をお待ちしています。",
      "我们在Nimbrel市等你，喵~", "我們在Nimbrel市等你，喵~"}},
    {"UnInstallOverPage",
     "Uninstallation Complete",
     {"삭제 완료", "アンインストールが完了しました。", "卸载完成", "解除安裝完成"}},
    {"UnInstallPage",
     "Are you sure you want to uninstall Velmora?",
     {"정말 Velmora를 삭제하시겠습니까?", "「Velmora」をアンインストールしますか？",
      "真的要卸载Velmora吗？", "真的要解除安裝Velmora嗎？"}},
    {"UnInstallPage", "Cancel", {"취소", "キャンセル", "取消", "取消"}},
    {"UnInstallPage",
     "Combatants are waiting for you...",
     {"전투원들이 아쉬워합니다 ㅠㅠ", "今まで応援してくださり、ありがとうございました。",
      "战斗员们舍不得你", "戰鬥員捨不得你"}},
    {"UnInstallPage", "Confirm", {"확인", "OK", "确认", "確認"}},
    {"UnInstallingPage",
     "Thank you, Inspector!",
     {"함께해 주셔서 감사합니다, 조사관님", "「Velmora」をご利用いただきありがとうございます。",
      "感谢有你，调查官", "謝謝有你，調查官"}},
    {"UnInstallingPage",
     "Uninstalling...",
     {"삭제 중...", "アンインストール中...", "卸载进行中...", "解除安裝進行中..."}},
};
// Pairs that belong to the installer's catalogue and must translate to nothing here.
const std::pair<const char*, const char*> kForeign[] = {
    {"InstallPage", "Install Now"}, {"MainWindow", "Cancel"}, {"MainWindow", "Velmora Installer"}};
#else
#error "build with the catalogue of one program"
#endif

// Marks a case in which the source text is expected instead of one of the four translation
// columns.
constexpr int kEnglish = -1;

// Makes the given POSIX locale the user's interface language, with the list of `languages`
// (LANGUAGE, colon-separated) before it when given.
void setUserLocale(const QByteArray& locale, const QByteArray& languages = QByteArray()) {
    // Clears each variable that would outrank LANG, so the locale given is the one read; LANGUAGE
    // is set again only when a list is passed.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        qunsetenv(variable);
    }
    qputenv("LANG", locale);
    if (!languages.isEmpty()) {
        qputenv("LANGUAGE", languages);
    }
}

QString expectedLoadLine(const char* outcome, const QString& path) {
    // Must match the manager's warning exactly, since ignoreMessage compares the whole text.
    return QString("TranslationManager laod .qm file %1, path: \"%2\"").arg(outcome, path);
}

// Every face carried in the resources, by family.
QMap<QString, QRawFont> embeddedFaces() {
    QMap<QString, QRawFont> faces;
    // Each file in the :/font resource folder is loaded as a raw font at pixel size 32; a file
    // that fails to open is skipped.
    for (const QFileInfo& entry : QDir(":/font").entryInfoList(QDir::Files)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QRawFont face(file.readAll(), 32);
            // Keyed by family name, so of two files with one family only the last read stays.
            faces.insert(face.familyName(), face);
        }
    }
    return faces;
}

QPainterPath outline(const QRawFont& face, QChar character) {
    const auto glyphs = face.glyphIndexesForString(QString(character));
    // A character that maps to other than exactly one glyph gives an empty path, which callers
    // treat as not drawn.
    return glyphs.size() == 1 ? face.pathForGlyph(glyphs.first()) : QPainterPath();
}

}  // namespace

class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void catalogueOfOneLanguage_data();
    void catalogueOfOneLanguage();
    void firstListedLanguageWithACatalogueWins_data();
    void firstListedLanguageWithACatalogueWins();
    void loadsTheCatalogueOfTheUserLanguage_data();
    void loadsTheCatalogueOfTheUserLanguage();
    void explicitLanguageIsTakenAsWritten();
    void fontIsTheFaceOfTheUserLanguage_data();
    void fontIsTheFaceOfTheUserLanguage();
    void everyEmbeddedFaceCoversEveryText();
    void fontFallsBackWithoutTheResource();
};

void LanguageTest::catalogueOfOneLanguage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("catalogue");  // empty: none
    // Each case pairs a language name, as Windows or POSIX spells it, with the catalogue expected,
    // or an empty text for none.
    const struct {
        const char* name;
        const char* catalogue;
    } cases[] = {
        // The four interface languages that have their own catalogue (0x0412, 0x0411, 0x0804,
        // 0x0404) and English (0x0409), as Windows and POSIX name them.
        {"ko-KR", "ko-kr"},
        {"ja-JP", "ja-jp"},
        {"zh-CN", "zh-cn"},
        {"zh-TW", "zh-tw"},
        {"en-US", "en-us"},
        {"ja_JP", "ja-jp"},
        {"ZH-tw", "zh-tw"},
        {"ko", "ko-kr"},
        {"ja", "ja-jp"},
        // Chinese by region: Traditional in Hong Kong and Macao, Simplified in Singapore and
        // wherever else no region says otherwise.
        {"zh-HK", "zh-tw"},
        {"zh_MO", "zh-tw"},
        {"zh-SG", "zh-cn"},
        {"zh", "zh-cn"},
        {"zh-MY", "zh-cn"},
        // A script subtag says it outright, whatever the region.
        {"zh-Hant", "zh-tw"},
        {"zh-Hant-TW", "zh-tw"},
        {"zh-hant-hk", "zh-tw"},
        {"zh-Hans", "zh-cn"},
        {"zh-Hans-CN", "zh-cn"},
        {"zh-Hans-HK", "zh-cn"},
        {"zh-Hant-CN", "zh-tw"},
        // English of any region reads the source texts.
        {"en-GB", "en-us"},
        {"en", "en-us"},
        // No catalogue: other languages, Japanese and Korean of another region, no language.
        {"fr-FR", ""},
        {"de", ""},
        {"ko-KP", ""},
        {"jam", ""},
        {"zhx-CN", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The language name doubles as the row tag.
        QTest::newRow(c.name) << QString(c.name) << QString(c.catalogue);
    }
}

void LanguageTest::catalogueOfOneLanguage() {
    QFETCH(QString, name);
    QFETCH(QString, catalogue);
    // value_or turns an absent catalogue into an empty QString, so it compares equal to rows that
    // expect none.
    QCOMPARE(TranslationManager::catalogueOf(name).value_or(QString()), catalogue);
}

void LanguageTest::firstListedLanguageWithACatalogueWins_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("catalogue");
    // Preferences are tried in order and English counts as having a catalogue, so de-DE, en-GB,
    // ja-JP gives en-us although Japanese follows; with no match or no list at all, en-us is
    // chosen too.
    QTest::newRow("first has none") << QStringList{"fr-FR", "ja-JP"} << "ja-jp";
    QTest::newRow("first has one") << QStringList{"zh-HK", "ko-KR"} << "zh-tw";
    QTest::newRow("English before") << QStringList{"de-DE", "en-GB", "ja-JP"} << "en-us";
    QTest::newRow("none has one") << QStringList{"fr-FR", "de-DE"} << "en-us";
    QTest::newRow("empty list") << QStringList{} << "en-us";
}

void LanguageTest::firstListedLanguageWithACatalogueWins() {
    QFETCH(QStringList, preferred);
    QFETCH(QString, catalogue);
    QCOMPARE(TranslationManager::catalogueFor(preferred), catalogue);
}

void LanguageTest::loadsTheCatalogueOfTheUserLanguage_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("languages");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("column");
    const struct {
        const char* name;
        const char* locale;
        const char* languages;  // LANGUAGE, none when empty
        const char* catalogue;
        // Column indexes the translations array: 0 Korean, 1 Japanese, 2 Simplified, 3
        // Traditional; kEnglish expects the source.
        int column;
    } cases[] = {
        {"Korean 0x0412", "ko_KR.UTF-8", "", "ko-kr", 0},
        {"Japanese 0x0411", "ja_JP.UTF-8", "", "ja-jp", 1},
        {"Chinese PRC 0x0804", "zh_CN.UTF-8", "", "zh-cn", 2},
        {"Chinese Taiwan 0x0404", "zh_TW.UTF-8", "", "zh-tw", 3},
        {"Chinese Hong Kong 0x0C04", "zh_HK.UTF-8", "", "zh-tw", 3},
        {"Chinese Macao 0x1404", "zh_MO.UTF-8", "", "zh-tw", 3},
        {"Chinese Singapore 0x1004", "zh_SG.UTF-8", "", "zh-cn", 2},
        {"French, then Japanese", "fr_FR.UTF-8", "fr_FR:ja_JP", "ja-jp", 1},
        {"English 0x0409", "en_US.UTF-8", "", "en-us", kEnglish},
        {"German 0x0407", "de_DE.UTF-8", "", "en-us", kEnglish},
        {"no language set", "C", "", "en-us", kEnglish},
    };
    for (const auto& c : cases) {
        // The expected resource path is built from the catalogue name: zh-tw gives
        // :/languages/zh-tw.qm.
        QTest::newRow(c.name) << QByteArray(c.locale) << QByteArray(c.languages)
                              << QString(":/languages/%1.qm").arg(c.catalogue) << c.column;
    }
}

void LanguageTest::loadsTheCatalogueOfTheUserLanguage() {
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, languages);
    QFETCH(QString, path);
    QFETCH(int, column);
    // Set before the manager is built, so the manager sees this locale.
    setUserLocale(locale, languages);

    TranslationManager manager;
    QTranslator translator;
    // ignoreMessage both silences the load warning and fails the test if that exact warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expectedLoadLine("succeed", path)));
    // An empty language argument leaves the choice to the user's locale settings.
    QVERIFY(manager.load(&translator, QString()));

    for (const Entry& entry : kEntries) {
        const QString expected =
            QString::fromUtf8(column == kEnglish ? entry.source : entry.translations[column]);
        QCOMPARE(translator.translate(entry.context, entry.source), expected);
        // The same source under an unknown context must give nothing, showing translations are
        // bound to their context.
        QVERIFY2(translator.translate("NoSuchPage", entry.source).isEmpty(), entry.source);
    }
    for (const auto& [context, source] : kForeign) {
        QVERIFY2(translator.translate(context, source).isEmpty(), source);
    }
}

void LanguageTest::explicitLanguageIsTakenAsWritten() {
    // A Korean user locale, so any successful load below comes from the explicit argument and not
    // from the environment.
    setUserLocale("ko_KR.UTF-8");
    TranslationManager manager;
    QTranslator translator;

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(expectedLoadLine("failed", ":/languages/ZH-CN.qm")));
    // The argument is used as written: ZH-CN names a path that does not load, so load returns
    // false and the translator stays empty.
    QVERIFY(!manager.load(&translator, "ZH-CN"));
    QVERIFY(translator.isEmpty());

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(expectedLoadLine("succeed", ":/languages/ja-jp.qm")));
    // The same translator loads after the failed attempt; kEntries[1] is checked against its
    // Japanese column, 1.
    QVERIFY(manager.load(&translator, "ja-jp"));
    QCOMPARE(translator.translate(kEntries[1].context, kEntries[1].source),
             QString::fromUtf8(kEntries[1].translations[1]));
}

void LanguageTest::fontIsTheFaceOfTheUserLanguage_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("family");
    // Characters of the catalogues that this language's face draws otherwise than the default
    // face: punctuation placed as the language places it, and Han characters in their Japanese
    // or Traditional forms.
    QTest::addColumn<QString>("ownForms");
    // The build's default family, expected for Simplified Chinese and English, which need no face
    // of their own.
    const QString standard = VELMORA_SETUP_FONT_FAMILY;
    QTest::newRow("Japanese") << QByteArray("ja_JP.UTF-8") << "Noto Sans CJK JP"
                              << QString::fromUtf8("：？完了参");
    QTest::newRow("Chinese Taiwan")
        << QByteArray("zh_TW.UTF-8") << "Noto Sans CJK TC" << QString::fromUtf8("、。，：？安取");
    QTest::newRow("Korean") << QByteArray("ko_KR.UTF-8") << "Noto Sans CJK KR" << QString();
    QTest::newRow("Chinese PRC") << QByteArray("zh_CN.UTF-8") << standard << QString();
    QTest::newRow("English") << QByteArray("en_US.UTF-8") << standard << QString();
    QTest::newRow("Chinese Hong Kong")
        << QByteArray("zh_HK.UTF-8") << "Noto Sans CJK TC" << QString::fromUtf8("、。，：？安取");
}

void LanguageTest::fontIsTheFaceOfTheUserLanguage() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, family);
    QFETCH(QString, ownForms);
    setUserLocale(locale);

    TranslationManager manager;
    QTranslator translator;
    // The load result is not checked here; only its effect on appFont is.
    manager.load(&translator, QString());
    QCOMPARE(manager.appFont().family(), family);

    const auto faces = embeddedFaces();
    // The family must be embedded, or faces.value below would return an empty font and the outline
    // checks would mean nothing.
    QVERIFY2(faces.contains(family), qPrintable(family));
    const QRawFont standard = faces.value(VELMORA_SETUP_FONT_FAMILY);
    for (const QChar character : ownForms) {
        // Each listed character must have a glyph in the language's face, drawn differently from
        // the default face's.
        const QPainterPath own = outline(faces.value(family), character);
        QVERIFY2(!own.isEmpty(), qPrintable(QString(character)));
        QVERIFY2(own != outline(standard, character), qPrintable(QString(character)));
    }
}

void LanguageTest::everyEmbeddedFaceCoversEveryText() {
    QString texts;
    // Every source and translation of this program's table goes into one string, so each face is
    // checked against every character used.
    for (const Entry& entry : kEntries) {
        texts += QString::fromUtf8(entry.source);
        for (const char* translation : entry.translations) {
            texts += QString::fromUtf8(translation);
        }
    }
    const auto faces = embeddedFaces();
    // QMap keys come out sorted, so the four families must appear in exactly this order.
    QCOMPARE(faces.keys(), QStringList({"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC",
                                        "Noto Sans CJK TC"}));
    // The default face file is opened directly and its family must equal the build's default
    // family.
    QFile standard(":/font/ALIBABA-PUHUITI-MEDIUM.OTF");
    QVERIFY(standard.open(QIODevice::ReadOnly));
    QCOMPARE(QRawFont(standard.readAll(), 16).familyName(), QString(VELMORA_SETUP_FONT_FAMILY));
    for (const QRawFont& face : faces) {
        for (const QChar character : texts) {
            QVERIFY2(face.supportsCharacter(character),
                     qPrintable(face.familyName() + ": " + QString(character)));
        }
    }
}

void LanguageTest::fontFallsBackWithoutTheResource() {
    // With the resources unregistered the embedded fonts are gone, so appFont must fall back to a
    // fixed family; they are registered again before the comparison, so a failed check still
    // leaves them for later tests.
    Q_CLEANUP_RESOURCE(setup_resources);
    const QFont font = TranslationManager().appFont();
    Q_INIT_RESOURCE(setup_resources);
    QCOMPARE(font.family(), QString("Microsoft YaHei"));
}

// QTEST_MAIN gives a QApplication, which the font checks need.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
