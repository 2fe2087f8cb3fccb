#include "PathTransfer.h"

#include "FileUris.h"

#include <string_view>
#include <vector>

namespace {

const QString plainText = QStringLiteral("text/plain");
const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString uriList = QStringLiteral("text/uri-list");
const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// Keeps the paths in one buffer and makes each format only when a program asks for it, so that
// copying millions of results holds them once, not once a format.
class PathTransferData : public QMimeData {
public:
    PathTransferData(std::size_t count, const std::function<std::string(std::size_t)>& pathAt)
    {
        m_ends.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                m_text += '\n';
            }
            const std::string path = pathAt(i);
            m_text.append(path.data(), static_cast<qsizetype>(path.size()));
            m_ends.push_back(static_cast<std::size_t>(m_text.size()));
        }
    }

    QStringList formats() const override { return {plainText, utf8Text, uriList, gnomeCopiedFiles}; }

    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType /*type*/) const override
    {
        // Plain text goes as bytes, not through a QString, so a name that is not UTF-8 keeps its bytes.
        if (mimeType == plainText || mimeType == utf8Text) {
            return m_text;
        }
        if (mimeType == uriList) {
            return uris("", "\r\n");
        }
        if (mimeType == gnomeCopiedFiles) {
            return uris("copy\n", "\n").chopped(m_ends.empty() ? 0 : 1);
        }
        return {};
    }

private:
    QByteArray uris(const char* head, const char* afterEach) const
    {
        QByteArray list(head);
        std::size_t start = 0;
        for (const std::size_t end : m_ends) {
            list += fileUri(std::string_view(m_text.constData() + start, end - start));
            list += afterEach;
            start = end + 1;
        }
        return list;
    }

    QByteArray m_text;
    std::vector<std::size_t> m_ends;
};

} // namespace

std::unique_ptr<QMimeData> pathTransfer(std::size_t count,
                                        const std::function<std::string(std::size_t)>& pathAt)
{
    return std::make_unique<PathTransferData>(count, pathAt);
}
