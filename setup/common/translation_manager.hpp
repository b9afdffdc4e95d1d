#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QTranslator;

// Picks the setup programs' interface language and supplies their catalogue and font.
class TranslationManager {
public:
    // Catalogue name of the user's interface languages: that of the first preferred language
    // that has one, "en-us" when none has.
    static QString systemLanguage();
    // The catalogue of the first language name of `preferred` (most preferred first) that has
    // one, else "en-us".
    static QString catalogueFor(const QStringList& preferred);
    // Catalogue name of one language name ("ko-KR", "zh_HK", "zh-Hant-TW"), matched without
    // regard to case: English of any region reads the source texts ("en-us"); Japanese and
    // Korean of their own region or none; Chinese by its script, else by its region (Taiwan,
    // Hong Kong and Macao write Traditional Chinese, the rest Simplified). None for any other
    // language.
    static std::optional<QString> catalogueOf(const QString& languageName);

    // Loads ":/languages/<lang>.qm" into translator; an empty lang means systemLanguage().
    // Logs the outcome at warning level and returns it.
    bool load(QTranslator* translator, const QString& lang);

    // The face carried in the resources for the language of the last load (the default face
    // when that language has none of its own), else "Microsoft YaHei".
    QFont appFont();

private:
    QString language;
};
