#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QString>
#include <QStringList>

// The colour scheme of the skin: colour properties under "/Scheme", loaded from and
// saved to the scheme files in the skin's "Schemes" folder, with the selection kept
// in the setting "Scheme".
//
// GUI thread: all notifications come from property writes there. Owned (counted)
// by the skin node, as its child "Scheme". Writes only ever go into the skin's
// "Schemes" folder, and a scheme file may only set properties below "/Scheme/".
class OrvaneScheme : public StateNode
{
public:
    OrvaneScheme(StateNode* skinNode, kiv::refptr<StateMap> map, const QString& skinFolder);
    ~OrvaneScheme() override;

    // Lists the schemes of the folder (or the current one when folder is empty) and
    // selects the one the setting names, else "Default".
    void rescan(const QString& folder);

    void stateChanged(Property* property) override;

    const QStringList& schemeNames() const { return m_schemeNames; }
    QString schemesFolder() const;

    // Reads a scheme file into the map (see the file format); keys outside
    // "/Scheme/" are skipped. false when the file cannot be opened.
    bool loadSchemeFile(const QString& path, const QString& prefix, Property* listProperty, const QString& filter);

    static constexpr const char* kSettingKey = "Scheme";
    static constexpr const char* kDefaultScheme = "Default";
    static constexpr const char* kSchemePropertyPrefix = "/Scheme/";

private:
    void createSchemeProperties();
    void onSelectChanged();
    void onSaveChanged();
    void onNewChanged();
    void onDuplicateChanged();
    void onDeleteChanged();
    void onApplyChangeChanged();
    QString selectedName() const;
    // Releases a pressed, editable action and returns the selected scheme it acts
    // on; empty when it must not act (not pressed, "Default", odd name).
    QString takeActionOnSelected(const kiv::refptr<Property>& action) const;
    // Writes the "/Scheme" colours into a file of the Schemes folder; false for a
    // target outside it or a file that cannot be written.
    bool writeScheme(const QString& path);
    bool isInsideSchemesFolder(const QString& path) const;

    QString m_schemeFolderBase;
    QStringList m_schemeNames;
    kiv::refptr<Property> m_colorList;
    kiv::refptr<Property> m_select;
    kiv::refptr<Property> m_save;
    kiv::refptr<Property> m_new;
    kiv::refptr<Property> m_duplicate;
    kiv::refptr<Property> m_delete;
    kiv::refptr<Property> m_applyChange;
};
