#pragma once

// The application's one translator factory: the table from State type code to
// translator class and default State. Every translator family of this folder
// has one row in OrvaneTranslatorFactory.cpp.
//
// Threads: created on the main thread during the application initialisation
// and handed to the OrvaneStateMap; the table never changes afterwards.

#include "Rovuve/StateMap/TranslatorFactory.h"

class OrvaneTranslatorFactory : public TranslatorFactory
{
public:
    OrvaneTranslatorFactory();
    ~OrvaneTranslatorFactory() override;
};
