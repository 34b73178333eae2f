#include "Assignments/ScriptFiles/AssignmentFiles.h"

#include <QSaveFile>

namespace {

constexpr uint8_t kBitsPerPackedByte = 7;
constexpr int kPositionLimit = 32;

} // namespace

void packPixelBit(int bit, uint8_t& accumulator, QString& text, uint8_t& count, uint8_t position)
{
    if (position < kPositionLimit)
        accumulator = uint8_t(accumulator | uint8_t(uint32_t(bit) << position));
    count = uint8_t(count + 1);
    if (count == kBitsPerPackedByte) {
        text += QStringLiteral("%1 ").arg(accumulator, 2, 16, QLatin1Char('0')).toUpper();
        accumulator = 0;
        count = 0;
    }
}

bool writeQmlFile(const kivAssignments::QmlSourceObject& object, const QUrl& url)
{
    // Through a file beside the target, renamed over it: a failed or short
    // write leaves the previous script intact.
    QSaveFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string formatted = kivAssignments::formatQmlText(object);
    const QByteArray bytes = QString::fromUtf8(formatted.c_str()).toUtf8(); // up to the first NUL
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
