#include "common/translation_manager.hpp"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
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

}  // namespace

QString TranslationManager::languageName(quint16 langid) {
    switch (langid) {
        case 0x0404:
            return "zh-tw";
        case 0x0411:
            return "ja-jp";
        case 0x0412:
            return "ko-kr";
        case 0x0804:
            return "zh-cn";
        default:
            return "en-us";
    }
}

QString TranslationManager::systemLanguage() {
    return languageName(velmora::platform::default_ui_langid());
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
