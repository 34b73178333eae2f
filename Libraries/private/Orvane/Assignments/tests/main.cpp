// The script threads need an application object; the state map's idle thread
// is this main thread. A GUI one, as in the program: the items of an
// assignment file need it even with no window.
#include "Assignments/Assignments.h"
#include "Assignments/MidiAssignmentItem.h"
#include "Devices/kivMidiMessage.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMapQml/QObjProperty.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    registerAssignmentResources();
    qRegisterMetaType<kivMidiMessage>("kivMidiMessage");
    qmlRegisterType<kivAssignments::Midi::MidiAssignmentItem>("kivAssignments", 1, 0, "MidiAssignment");
    qRegisterMetaType<kiv::refptr<Translator>>("kiv::refptr<Translator>");
    // As program start-up registers them for the "kivAssignments" module.
    qRegisterMetaType<QThreadAwareProperty*>("QThreadAwareProperty*");
    qRegisterMetaType<Translator*>("Translator*");
    return RUN_ALL_TESTS();
}
