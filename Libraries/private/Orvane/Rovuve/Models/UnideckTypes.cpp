#include "Rovuve/Models/UnideckTypes.h"

#include "Rovuve/Models/ButtonModel.h"
#include "Rovuve/Models/DeckModels.h"
#include "Rovuve/Models/MixerModels.h"
#include "Rovuve/Models/PadModels.h"
#include "Rovuve/Models/ScreenModels.h"

#include <QtQml>

namespace
{
const char* const kUnideckUri = "Unideck";
const char* const kNotCreatable = "Not creatable";

template <class T>
void unideckUncreatable(const char* qmlName)
{
    const QByteArray name = T::staticMetaObject.className();
    qRegisterMetaType<T*>(name + "*");
    qRegisterMetaType<QQmlListProperty<T>>("QQmlListProperty<" + name + ">");
    qmlRegisterUncreatableType<T>(kUnideckUri, 1, 0, qmlName, QString::fromLatin1(kNotCreatable));
}

// An interface carries no URI and no version: its type name and the identifier
// declared with the class ("Unideck"), and its meta types named after the type
// name. Only the type-name form of the registration does that.
template <class T>
void unideckInterface(const char* typeName)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qmlRegisterInterface<T>(typeName);
    QT_WARNING_POP
}
} // namespace

void registerUnideckTypes()
{
    unideckUncreatable<ButtonModel>("ButtonState");
    unideckUncreatable<PadButtonModel>("PadButtonModel");
    unideckUncreatable<PadsControlModel>("PadsControlModel");
    unideckUncreatable<AnalyzerModel>("AnalyzerModel");
    unideckInterface<UpfaderModel>("UpfaderModel");
    unideckInterface<FilterControlModel>("FilterControlModel");
    unideckUncreatable<CrossfaderControlModel>("CrossfaderControlModel");
    unideckUncreatable<DeckModel>("DeckModel");
    unideckUncreatable<LibraryControlModel>("LibraryControlModel");
    unideckUncreatable<MixerControlModel>("MixerControlModel");
    unideckUncreatable<ToolbarModel>("ToolbarModel");
    unideckUncreatable<TrackInfoModel>("TrackInfoModel");
    unideckUncreatable<PreferencesModel>("PreferencesModel");
    unideckUncreatable<TransportControlsModel>("TransportControlsModel");
}
