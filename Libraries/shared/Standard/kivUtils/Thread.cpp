#include "kivUtils/Thread.h"

#include "kivUtils/KivLogging.h"
#include "kivUtils/platform/Scheduling.h"

#include <QMessageLogger>
#include <QString>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace kiv {
namespace {

// How often a new thread looks whether its owner has stored the thread object.
constexpr auto kStartPollInterval = std::chrono::milliseconds(1);

std::mutex& initializerMutex()
{
    static std::mutex m;
    return m;
}

refptr<Thread::ThreadInitializer>& initializerSlot()
{
    static refptr<Thread::ThreadInitializer> slot;
    return slot;
}

QString dynamicClassName(const std::type_info& type)
{
    const char* raw = type.name();
    if (raw[0] == '*')
        ++raw;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : raw);
}

} // namespace

Thread::Thread() = default;

Thread::~Thread()
{
    stop();
    if (m_thread) {
        if (m_thread->joinable())
            m_thread->detach();
        delete m_thread;
        m_thread = nullptr;
    }
}

void Thread::start(int priority)
{
    stop();
    m_state.store(Starting);
    if (priority != kKeepPriority) {
        if (m_thread && m_thread->joinable())
            setNativePriority(m_thread->native_handle(), priority);
        m_priority.store(priority);
    }
    m_stop.store(false);
    std::thread* created = nullptr;
    try {
        created = new std::thread(&Thread::threadEntry, this);
    } catch (...) {
        m_state.store(Idle);
        throw;
    }
    if (m_thread) {
        if (m_thread->joinable())
            m_thread->detach();
        delete m_thread;
    }
    m_thread = created;
    m_state.fetch_add(1); // starting -> running: releases the new thread
}

void Thread::requestStop() noexcept
{
    m_stop.store(true);
    {
        // Taking the mutex orders the flag against a waiter that has checked
        // it and is about to wait, so the notification is not lost.
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_wake.notify_all();
}

void Thread::joinAndFree()
{
    if (!m_thread)
        return;
    if (m_thread->get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "boost thread: trying joining itself");
    if (m_thread->joinable())
        m_thread->join();
    delete m_thread;
    m_thread = nullptr;
}

bool Thread::stop()
{
    const int32_t state = m_state.load();
    if (state == Idle)
        return true;
    if (state == Finished && (!m_thread || !m_thread->joinable()))
        return true;
    try {
        while (m_state.load() == Starting)
            std::this_thread::sleep_for(kStartPollInterval);
        if (m_thread) {
            requestStop();
            joinAndFree();
        }
        m_state.store(Idle);
    } catch (const std::system_error& e) {
        qCWarning(lcKivThread).noquote() << "caught exception stopping the thread"
                                         << dynamicClassName(typeid(*this)) << e.code().value() << e.what();
    } catch (const std::exception& e) {
        qCWarning(lcKivThread).noquote()
            << "caught exception stopping the thread" << dynamicClassName(typeid(*this)) << e.what();
    }
    return true;
}

bool Thread::waitForStop(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, timeout, [this] { return m_stop.load(); });
}

pthread_t Thread::nativeHandle() const noexcept
{
    return m_thread && m_thread->joinable() ? m_thread->native_handle() : pthread_t{};
}

bool Thread::isCurrentThread() const noexcept
{
    return m_thread && m_thread->get_id() == std::this_thread::get_id();
}

void Thread::setNativePriority(pthread_t handle, int level)
{
    platform::applySchedulingLevel(handle, level);
}

void Thread::setThreadInitializer(refptr<ThreadInitializer> initializer)
{
    refptr<ThreadInitializer> previous;
    {
        std::lock_guard<std::mutex> lock(initializerMutex());
        previous = std::exchange(initializerSlot(), std::move(initializer));
    }
    // previous is released outside the lock.
}

refptr<Thread::ThreadInitializer> Thread::threadInitializer()
{
    std::lock_guard<std::mutex> lock(initializerMutex());
    return initializerSlot();
}

void Thread::threadEntry()
{
    while (m_state.load() == Starting)
        std::this_thread::sleep_for(kStartPollInterval);
    if (!m_thread)
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, lcKivThread().categoryName())
            .fatal("There was no thread pointer ?!");

    pthread_t self = m_thread->native_handle();
    if (self == pthread_t{})
        self = pthread_self();
    setNativePriority(self, m_priority.load());

    const refptr<ThreadInitializer> initializer = threadInitializer();
    if (initializer)
        initializer->threadStarted(m_tag);

    try {
        run();
    } catch (const ThreadInterrupted&) {
    } catch (...) {
        qCWarning(lcKivThread) << "general exception in _run()";
    }

    int32_t running = Running;
    m_state.compare_exchange_strong(running, Finished);

    if (initializer)
        initializer->threadFinished(m_tag);
}

} // namespace kiv

void setCurrentThreadAffinity(int cpu)
{
    kiv::platform::pinCurrentThread(cpu);
}
