#include "Orvane/QmlTypeRegistration.h"

#include "Assignments/AssignmentModels.h"
#include "Assignments/AssignmentTypes.h"
#include "Assignments/Assignments.h"
#include "Connman/NetworkManagement.h"
#include "Drives/kivDeviceHotPlugger.h"
#include "Librarian/BrowserControllers.h"
#include "Librarian/src/Controllers/FilterBoxController.h"
#include "Librarian/src/Controllers/HierarchyFilterModel.h"
#include "Librarian/src/Controllers/HumanizedSortModel.h"
#include "Librarian/src/Controllers/PreparelistController.h"
#include "Librarian/src/Controllers/LibrarianController.h"
#include "Librarian/LibraryModels.h"
#include "Network/NetworkExchange.h"
#include "Orvane/ClipRenderers.h"
#include "Orvane/Controller/Database/Jobs/JobController.h"
#include "Orvane/Controller/Lists/ListsModel.h"
#include "Orvane/DJFxViewInterfaces.h"
#include "Orvane/DriveBrowserModels.h"
#include "Orvane/LibraryBrowserControllers.h"
#include "Orvane/LibraryBrowserEnumerations.h"
#include "Orvane/OrvaneImageProviders.h"
#include "Orvane/OrvaneWindowHandler.h"
#include "Orvane/PlayerControllers.h"
#include "Orvane/PowerStatusControlInterface.h"
#include "Orvane/QmlMidiDeviceObject.h"
#include "Orvane/QmlRefHolder.h"
#include "Orvane/Qrl5400Controller.h"
#include "Orvane/QuitReasons.h"
#include "Orvane/SplashScreenViewModel.h"
#include "Orvane/StreamingControllers.h"
#include "Orvane/UpdaterInterfaces.h"
#include "Orvane/ViewControllerInterfaces.h"
#include "Orvane/Waveforms/WaveformQmlTypes.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/StateMapQml/StateMapQmlRegistration.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Streaming/StreamingControllers.h"

#include <QAbstractItemModel>
#include <QAbstractSocket>
#include <QItemSelectionModel>
#include <QQmlPropertyMap>
#include <QSortFilterProxyModel>
#include <QtQml>

namespace
{
const char* const kOrvaneUri = "Orvane";
const char* const kAssignmentsUri = "kivAssignments";
const char* const kNetworkUri = "Network";
constexpr int kMajor = 1;
constexpr int kMinor = 0;

// The pointer and list meta types every class row registers before its QML row.
template <class T>
void registerPointerAndListTypes()
{
    const QByteArray name = T::staticMetaObject.className();
    qRegisterMetaType<T*>(name + "*");
    qRegisterMetaType<QQmlListProperty<T>>("QQmlListProperty<" + name + ">");
}

template <class T>
void creatable(const char* uri, const char* qmlName)
{
    registerPointerAndListTypes<T>();
    qmlRegisterType<T>(uri, kMajor, kMinor, qmlName);
}

template <class T>
void uncreatable(const char* uri, const char* qmlName, const char* reason = "")
{
    registerPointerAndListTypes<T>();
    qmlRegisterUncreatableType<T>(uri, kMajor, kMinor, qmlName, QString::fromUtf8(reason));
}

// Value classes (Q_GADGET): only their pointer type exists as a meta type.
template <class T>
void uncreatableGadget(const char* uri, const char* qmlName)
{
    qRegisterMetaType<T*>(QByteArray(T::staticMetaObject.className()) + "*");
    qmlRegisterUncreatableType<T>(uri, kMajor, kMinor, qmlName, QString());
}
} // namespace

void registerAssignmentTypes()
{
    using namespace kivAssignments;
    creatable<Midi::MidiAssignmentItem>(kAssignmentsUri, "MidiAssignment");
    creatable<Midi::OutputAssignment>(kAssignmentsUri, "OutputAssignment");
    // A script thread must never be handed the shared translator: scripts get
    // the handle that keeps a private translator on their own thread.
    creatable<QThreadAwareProperty>(kAssignmentsUri, "QObjProperty");
    creatable<Midi::HighSpeedMotorAssignment>(kAssignmentsUri, "HighSpeedMotorAssignment");
    creatable<Midi::HighSpeedJogWheelAssignment>(kAssignmentsUri, "HighSpeedJogWheelAssignment");
    uncreatable<Midi::QmlMidiDevice>(kAssignmentsUri, "MidiDevice", "Provided by the context");
    uncreatable<ControlModel>(kAssignmentsUri, "ControlModel", "Provided via application script root");
    uncreatable<AssignmentModel>(kAssignmentsUri, "AssignmentModel", "Provided via application script root");
    qRegisterMetaType<kiv::refptr<Translator>>("kiv::refptr<Translator>");
    qRegisterMetaType<LearnResult>("LearnResult");
    creatable<Graphics::ImagePainter>(kAssignmentsUri, "Painter");
}

void registerStateMapTypes()
{
    registerStateMapQmlTypes();
}

void registerNetworkTypes()
{
    qRegisterMetaType<QSharedPointer<kivNetworkExchange::Host>>("QSharedPointer<kivNetworkExchange::Host>");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    creatable<kivNetworkExchange::ServiceFilteredHostModel>(kNetworkUri, "ServiceFilteredHostModel");
}

void registerOrvaneTypes()
{
    const char* uri = kOrvaneUri;
    qmlRegisterUncreatableMetaObject(QuitReasons::staticMetaObject, uri, kMajor, kMinor, "QuitReasons",
                                     QStringLiteral("Can't create an enum."));
    registerWaveformQmlTypes(uri, kMajor, kMinor);
    uncreatable<ITrackData>(uri, "ITrackData", "ITrackData can't be created as it's a pure virtual class!");
    uncreatableGadget<QmlRefHolder>(uri, "QmlRefHolder");
    uncreatable<Step>(uri, "Step", "Step can't be created as it's a pure virtual class!");
    uncreatable<QAbstractItemModel>(uri, "QAbstractItemModel",
                                    "QAbstractItemModel can't be created as it's a pure virtual class!");
    uncreatable<OrvaneWindowHandler>(uri, "OrvaneWindowHandler");
    uncreatable<TrackRenderer>(uri, "TrackRenderer");
    uncreatable<DrumPatternRenderer>(uri, "DrumPatternRenderer");
    creatable<HierarchyFilterModel>(uri, "HierarchyFilterModel");
    creatable<FolderModel>(uri, "FolderModel");
    // No meta-object of its own: QML sees a QSortFilterProxyModel, declares a HumanizedSortModel.
    registerPointerAndListTypes<QSortFilterProxyModel>();
    qmlRegisterType<HumanizedSortModel>(uri, kMajor, kMinor, "HumanizedSortModel");
    uncreatable<LibrarianCollectionModel>(uri, "LibrarianCollectionModel");
    uncreatable<QItemSelectionModel>(uri, "QItemSelectionModel",
                                     "QItemSelectionModel can't be created as it's a pure virtual class!");
    uncreatable<ListsModel>(uri, "ListsModel");
    uncreatable<DeviceModel>(uri, "DeviceModel");
    uncreatable<LibrarianCollectionController>(uri, "LibrarianCollectionController");
    uncreatable<PreparelistController>(uri, "PreparelistController");
    uncreatable<LibrarianController>(uri, "LibrarianController");
    uncreatable<FileBrowserController>(uri, "FileBrowserController");
    uncreatable<RekordBoxImportJobController>(uri, "RekordBoxImportJobController");
    uncreatable<ListsController>(uri, "ListsController");
    uncreatable<WifiController>(uri, "WifiController");
    uncreatable<ITunesController>(uri, "ITunesController");
    uncreatable<SeratoController>(uri, "SeratoController");
    uncreatable<TraktorController>(uri, "TraktorController");
    uncreatable<RekordBoxController>(uri, "RekordBoxController");
    uncreatable<ZonePlayerController>(uri, "ZoneOutController");
    uncreatable<DevicesController>(uri, "DevicesController");
    uncreatable<FilterBoxController>(uri, "FilterBoxController");
    uncreatable<TrackDeckControlLoadWorker>(uri, "TrackDeckControlLoadWorker");
    uncreatableGadget<InsertListOptions>(uri, "InsertListOptions");
    uncreatableGadget<RemoteDeckPickerContext>(uri, "RemoteDeckPickerContext");
    uncreatableGadget<SpecialTrackFlags>(uri, "SpecialTrackFlags");
    uncreatableGadget<SpecialCategoryFlags>(uri, "SpecialCategoryFlags");
    uncreatableGadget<TrackLoadSource>(uri, "TrackLoadSource");
    uncreatable<JobController>(uri, "JobController");
    // "BrowserSource::ControllerInterface" is no QML identifier: QML would
    // refuse the name with a warning at every start, and no document could
    // use it. Its pointer and list types are what QML needs of it.
    registerPointerAndListTypes<BrowserSource::ControllerInterface>();
    uncreatable<kivDeviceHotPlugger>(uri, "HotPlugger");
    uncreatable<Qrl5400Controller>(uri, "Qrl5400Controller");
    uncreatable<AbstractCollectionController>(uri, "AbstractCollectionController");
    uncreatable<AbstractCollectionModel>(uri, "AbstractCollectionModel");
    uncreatable<AbstractDatabaseModel>(uri, "AbstractDatabaseModel");
    uncreatableGadget<DeviceModelRoles>(uri, "DeviceModelRoles");
    uncreatable<StreamingCollectionController>(uri, "StreamingCollectionController");
    uncreatable<StreamingPlaylistsController>(uri, "StreamingPlaylistsController");
    uncreatable<StreamingFilterController>(uri, "StreamingFilterController");
    uncreatable<StreamingProvider>(uri, "StreamingProvider");
    uncreatable<StreamingProviderModel>(uri, "StreamingProviderModel");
    uncreatable<PreviewController>(uri, "PreviewController");
    qmlRegisterUncreatableMetaObject(DJFxInterface::staticMetaObject, uri, kMajor, kMinor, "DJFxInterface", QString());
    uncreatable<NetworkApplicationVersionObserver>(uri, "NetworkApplicationVersionObserver");
    creatable<QmlMidiDeviceObject>(uri, "QmlMidiDeviceObject");
    creatable<QmlMidiDeviceObjectObserver>(uri, "QmlMidiDeviceObjectObserver");
    creatable<kivNetworkExchange::HostModel>(uri, "HostModel");
    registerNetworkTypes();
    uncreatable<ViewsControllerInterface>(uri, "ViewsControllerInterface");
    uncreatable<IUnifiedUpdater>(uri, "IUnifiedUpdater");
    uncreatable<IUpdater>(uri, "IUpdater");
    uncreatable<NavigationInterface>(uri, "NavigationInterface");
    uncreatable<QuickBrowserSourceMenuViewControllerInterface>(uri, "QuickBrowserSourceMenuViewControllerInterface");
    uncreatable<EmbeddedDJFxViewControllerInterface>(uri, "EmbeddedDJFxViewControllerInterface");
    uncreatable<EmbeddedDJFxParameterInterface>(uri, "EmbeddedDJFxParameterInterface");
    uncreatable<EmbeddedDJFxViewInterface>(uri, "EmbeddedDJFxViewInterface");
    uncreatable<SplashScreenControllerInterface>(uri, "SplashScreenControllerInterface");
    uncreatable<SplashScreenViewModelInterface>(uri, "SplashScreenViewModelInterface");
    creatable<OrvaneHasSubDirTester>(uri, "OrvaneHasSubDirTester");
    uncreatable<RecordingViewStateController>(uri, "RecordingViewStateController");
    qmlRegisterUncreatableMetaObject(Streaming::staticMetaObject, uri, kMajor, kMinor, "UIState", QString());
    uncreatable<NetworkTechnology>(uri, "NetworkTechnology");
    uncreatable<NetworkService>(uri, "NetworkService");
}

void registerQmlTypes()
{
    registerStateMapTypes();
    registerOrvaneTypes();
    qRegisterMetaType<QuitReasons::Reason>("QuitReasons::Reason");
}
