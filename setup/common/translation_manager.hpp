#pragma once

#include <QFont>
#include <QString>

class QTranslator;

// Picks the setup programs' interface language and supplies their catalogue and font.
class TranslationManager {
public:
    // Catalogue name of the user's interface language: "ko-kr", "ja-jp", "zh-cn", "zh-tw", or
    // "en-us" for every other language.
    static QString systemLanguage();
    // Catalogue name of one Windows language identifier.
    static QString languageName(quint16 langid);

    // Loads ":/languages/<lang>.qm" into translator; an empty lang means systemLanguage().
    // Logs the outcome at warning level and returns it.
    bool load(QTranslator* translator, const QString& lang);

    // The face carried in the resources for the language of the last load (the default face
    // when that language has none of its own), else "Microsoft YaHei".
    QFont appFont();

private:
    QString language;
};
