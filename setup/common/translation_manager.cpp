#include "common/translation_manager.hpp"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTranslator>

#include "platform/ui_language.hpp"

namespace {

const QString kFontPath = QStringLiteral(":/font/ALIBABA-PUHUITI-MEDIUM.OTF");
const QString kFallbackFamily = QStringLiteral("Microsoft YaHei");

// The face of a language that draws its own forms of shared characters (":/font/ja-jp.otf"),
// else the default face.
QString facePath(const QString& language) {
    const QString own = QString(":/font/%1.otf").arg(language);
    return !language.isEmpty() && QFile::exists(own) ? own : kFontPath;
}

// The parts of a language name that choose a catalogue: its language, script and region
// subtags ("zh-Hant-TW": "zh", "hant", "TW"), separated by "-" (Windows) or "_" (POSIX).
struct LanguageTag {
    QString language;
    QString script;
    QString region;
};

LanguageTag parseTag(const QString& name) {
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[-_]")));
    LanguageTag tag{parts.first().toLower(), QString(), QString()};
    for (const QString& part : parts.mid(1)) {
        if (part.size() == 4 && tag.script.isEmpty() && tag.region.isEmpty()) {
            tag.script = part.toLower();
        } else if ((part.size() == 2 || part.size() == 3) && tag.region.isEmpty()) {
            tag.region = part.toUpper();
        }
    }
    return tag;
}

// Chinese is written in Traditional characters in Taiwan, Hong Kong and Macao, in Simplified
// ones elsewhere; a script subtag says which outright.
QString chineseCatalogue(const LanguageTag& tag) {
    static const QStringList kTraditionalRegions{"TW", "HK", "MO"};
    const bool traditional = tag.script.isEmpty() ? kTraditionalRegions.contains(tag.region)
                                                  : tag.script == QLatin1String("hant");
    return traditional ? QStringLiteral("zh-tw") : QStringLiteral("zh-cn");
}

// Japanese and Korean have the catalogue of their own region, taken also by the bare language.
struct RegionalCatalogue {
    QLatin1String language;
    QLatin1String region;
    QLatin1String catalogue;
};
const RegionalCatalogue kRegionalCatalogues[] = {
    {QLatin1String("ja"), QLatin1String("JP"), QLatin1String("ja-jp")},
    {QLatin1String("ko"), QLatin1String("KR"), QLatin1String("ko-kr")},
};

}  // namespace

std::optional<QString> TranslationManager::catalogueOf(const QString& languageName) {
    const LanguageTag tag = parseTag(languageName);
    if (tag.language == QLatin1String("en")) {
        return QStringLiteral("en-us");
    }
    if (tag.language == QLatin1String("zh")) {
        return chineseCatalogue(tag);
    }
    for (const auto& entry : kRegionalCatalogues) {
        if (tag.language == entry.language &&
            (tag.region.isEmpty() || tag.region == entry.region)) {
            return QString(entry.catalogue);
        }
    }
    return std::nullopt;
}

QString TranslationManager::catalogueFor(const QStringList& preferred) {
    for (const QString& name : preferred) {
        if (auto catalogue = catalogueOf(name)) {
            return *catalogue;
        }
    }
    return QStringLiteral("en-us");
}

QString TranslationManager::systemLanguage() {
    QStringList preferred;
    for (const auto& name : velmora::platform::preferred_ui_languages()) {
        preferred.append(QString::fromStdString(name));
    }
    return catalogueFor(preferred);
}

bool TranslationManager::load(QTranslator* translator, const QString& lang) {
    language = lang.isEmpty() ? systemLanguage().toLower() : lang;
    const QString path = ":/languages/" + QString("%1.qm").arg(language);
    const bool loaded = translator->load(path);
    if (loaded) {
        qWarning() << "TranslationManager laod .qm file succeed, path:" << path;
    } else {
        qWarning() << "TranslationManager laod .qm file failed, path:" << path;
    }
    return loaded;
}

QFont TranslationManager::appFont() {
    const int id = QFontDatabase::addApplicationFont(facePath(language));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        return QFont(kFallbackFamily);
    }
    QFont font;
    font.setFamily(families.first());
    return font;
}
