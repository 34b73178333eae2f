#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_upgrade.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void TavrinTest::SetUp()
{
    char pattern[] = "/tmp/tavrin_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir = pattern;
    useChip(chip2115());
}

void TavrinTest::TearDown()
{
    output();
    simDetach();
    tavrin_out = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(tempDir, ignored);
}

void TavrinTest::useChip(const SimChipConfig &config)
{
    chip = std::make_unique<SimChip>(config);
    simAttach(chip.get());
}

void TavrinTest::beginCapture()
{
    output();
    m_stream = open_memstream(&m_buffer, &m_size);
    tavrin_out = m_stream;
}

std::string TavrinTest::output()
{
    static std::string last;
    if (m_stream) {
        fclose(m_stream);
        last.assign(m_buffer, m_size);
        free(m_buffer);
        m_stream = nullptr;
        m_buffer = nullptr;
        tavrin_out = nullptr;
    }
    return last;
}

int TavrinTest::run(const std::vector<const char *> &args)
{
    std::vector<std::string> storage{"tavrin_upgrade"};
    for (const char *a : args)
        storage.emplace_back(a);
    std::vector<char *> argv;
    for (auto &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    beginCapture();
    const int status = tavrin_main(int(storage.size()), argv.data());
    output();
    return status;
}

std::string TavrinTest::writeFile(const std::string &name, const std::string &text)
{
    const std::string path = tempDir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

SimChipConfig chip2115()
{
    SimChipConfig c;
    c.icType[0] = 7;
    c.icType[1] = 0;
    c.chipKind = 0x01;
    c.family = SimFamily::Chip2115;
    c.expectedId = 0x2115;
    return c;
}

SimChipConfig chip2210()
{
    SimChipConfig c;
    c.icType[0] = 11;
    c.icType[1] = 0;
    c.chipKind = 0x40;
    c.chipIdRegister = 0x22100000;
    c.family = SimFamily::Chip2210;
    c.expectedId = 0x2210;
    return c;
}

std::string readFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t countOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++n;
    return n;
}
