#pragma once

#include <QLocale>

class QTranslator;

namespace shell {

// Qt's own texts (the error box's button, standard context menus) in the interface's
// language, from Qt's translations; nullptr when there are none for it. The translator
// belongs to the application.
QTranslator *installQtTranslations(const QLocale &locale);

} // namespace shell
