// The file layer the audio readers and tag readers open files through: a
// counted file object, the factory that makes them (and may hand out a
// caching or sharing layer's object instead), and the locker that keeps other
// users (tag writers, file sharing) off a file while it is being decoded.
//
// Threads: every operation of one file object takes the object's own mutex,
// so one object may be used from several threads; readers still give each
// thread its own object (duplicate()). The factory is thread-safe.
// Owner: kiv::refptr holders; readers wrap the reference in a shared_ptr.
#pragma once

#include "kivUtils/Refcounted.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

// Coordinates the locks of every file object of one path: any number of
// shared holders (readers) or one exclusive holder (a writer).
class kivFileLockMaster
{
public:
    bool tryLock(bool exclusive);
    void unlock(bool exclusive);

private:
    std::mutex m_mutex;
    int m_shared = 0;
    bool m_exclusive = false;
};

class kivFile : public kiv::refcounted
{
public:
    // Open mode bits.
    static constexpr int kWrite = 2;
    static constexpr int kRead = 4;
    static constexpr int kNoTruncate = 8;
    static constexpr int kAtEnd = 16;
    static constexpr int kReadOnly = kRead | kNoTruncate; // 12

    ~kivFile() override = default;

    virtual const char* fileName() const = 0;
    virtual bool open(int mode) = 0;
    virtual void close() = 0;
    // A second, unopened object for the same path sharing this one's lock master.
    virtual kiv::refptr<kivFile> duplicate() const = 0;
    virtual int64_t read(void* dest, int64_t maxBytes) = 0;
    virtual int64_t write(const void* src, int64_t bytes) = 0;
    virtual bool seek(int64_t position) = 0;
    virtual int64_t pos() const = 0;
    virtual int64_t size() const = 0;
    virtual bool isReadable() const = 0;
    virtual bool isWritable() const = 0;
    virtual bool resize(int64_t length) = 0;
    virtual bool atEnd() const { return pos() >= size(); }

    const std::shared_ptr<kivFileLockMaster>& lockMaster() const { return m_lockMaster; }

protected:
    explicit kivFile(std::shared_ptr<kivFileLockMaster> master) : m_lockMaster(std::move(master)) {}

private:
    friend class kivFileLocker;
    std::shared_ptr<kivFileLockMaster> m_lockMaster;
    // The thread holding this object's lock, for the recursion check.
    std::mutex m_holderMutex;
    std::thread::id m_holder;
    bool m_held = false;
};

// A file of the local file system, read and written with POSIX calls.
class kivStandardFile final : public kivFile
{
public:
    kivStandardFile(std::string path, std::shared_ptr<kivFileLockMaster> master);
    ~kivStandardFile() override;

    const char* fileName() const override { return m_path.c_str(); }
    bool open(int mode) override;
    void close() override;
    kiv::refptr<kivFile> duplicate() const override;
    int64_t read(void* dest, int64_t maxBytes) override;
    int64_t write(const void* src, int64_t bytes) override;
    bool seek(int64_t position) override;
    int64_t pos() const override;
    int64_t size() const override;
    bool isReadable() const override;
    bool isWritable() const override;
    bool resize(int64_t length) override;
    bool atEnd() const override;

private:
    const std::string m_path;
    mutable std::mutex m_mutex;
    int m_fd = -1;
    int m_mode = 0;
    int64_t m_pos = 0;
};

class kivFileFactory
{
public:
    // Flag bit 0: the caller accepts a wrapping layer's object (caching, sharing).
    static constexpr int kAllowWrapper = 1;
    using Wrapper = std::function<kiv::refptr<kivFile>(const char* path)>;

    virtual ~kivFileFactory() = default;
    // An unopened object for the path; null when none can be made.
    virtual kiv::refptr<kivFile> createFile(const char* path, int flags);
    void setWrapper(Wrapper wrapper);

protected:
    std::shared_ptr<kivFileLockMaster> lockMasterFor(const std::string& path);

private:
    std::mutex m_mutex;
    Wrapper m_wrapper;
    std::unordered_map<std::string, std::weak_ptr<kivFileLockMaster>> m_masters;
};

// Holds a file's lock for its lifetime (shared unless exclusive is asked for).
class kivFileLocker
{
public:
    struct LockFailException : std::runtime_error {
        LockFailException() : std::runtime_error("kivFileLocker: file is locked by another user") {}
    };
    struct RecursiveLockException : std::runtime_error {
        RecursiveLockException() : std::runtime_error("kivFileLocker: this thread already holds the lock") {}
    };

    explicit kivFileLocker(const std::shared_ptr<kivFile>& file, bool exclusive = false);
    ~kivFileLocker();
    kivFileLocker(const kivFileLocker&) = delete;
    kivFileLocker& operator=(const kivFileLocker&) = delete;

    void unlock();

private:
    std::weak_ptr<kivFile> m_file;
    std::shared_ptr<kivFileLockMaster> m_master;
    bool m_exclusive;
    bool m_locked = false;
};
