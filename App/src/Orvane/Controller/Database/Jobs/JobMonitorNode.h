#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <ThreadWeaver/JobPointer>

#include <QString>

// One queued job as the state map shows it: "/Jobs/<id>" with the job's
// Status, Progress, ProgressMessage, Name and Icon, and RequestAbort, which
// asks the job to abort when it is turned on (editable only for jobs queued
// as interruptable).
//
// Threads: the controller's (main) thread only: the controller forwards the
// job's start, end and progress to it. Owned by the controller's record of
// the job (kiv::refptr); it keeps the job's outermost decorator alive.
class JobMonitorNode : public StateNode
{
public:
    // The entries of Status, in this order.
    static constexpr int kStatusNew = 0;
    static constexpr int kStatusRunning = 1;
    static constexpr int kStatusFailed = 2;
    static constexpr int kStatusSucceeded = 3;

    JobMonitorNode(ThreadWeaver::JobPointer job, const QString& displayName, const QString& iconName,
                   StateNode* parent, const std::string& id, kiv::refptr<StateMap> map, bool interruptable);
    ~JobMonitorNode() override;

    void onJobStarted();
    // The job will not show "Succeeded" afterwards.
    void onJobFailed();
    void onJobDone();
    // A negative progress makes Progress not editable (the job cannot tell);
    // the value is a fraction shown as percent.
    void onJobProgress(float progress);
    void onJobProgressMessage(const QString& message);

    QString displayName() const { return m_displayName; }
    // Takes the node's properties out of the map: the job has gone.
    void removeProperties();

    void stateChanged(Property* property) override;

private:
    kiv::refptr<Property> m_status;
    kiv::refptr<Property> m_progress;
    kiv::refptr<Property> m_progressMessage;
    kiv::refptr<Property> m_name;
    kiv::refptr<Property> m_icon;
    kiv::refptr<Property> m_requestAbort;
    ThreadWeaver::JobPointer m_job;
    QString m_displayName;
    // Kept from construction: the node forgets its parent when it is unlinked.
    std::string m_path;
    bool m_failed = false;
};
