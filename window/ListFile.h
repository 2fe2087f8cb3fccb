#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

/**
 * Why a list may not be written at path, the file's bytes, in plain words ("/tmp/p is a named pipe,
 * not a file."): what is there, or where a link there leads, is neither a regular file nor nothing,
 * or the link may have been planted by another user. Nothing when it may be written.
 */
std::optional<std::string> whyNoListAt(const std::string& path);

/**
 * Writes count entries to the file target, each as its bytes followed by a newline. The entries
 * go to a temporary file beside target that takes its place only once all of them are written,
 * and only while whyNoListAt finds nothing against it, so a failure leaves target as it was and no
 * partial file behind. A target that is a link is resolved by the save itself, not as whyNoListAt
 * resolves it: give the path where the link leads. Returns nothing on success, else the reason in
 * plain words.
 */
std::optional<QString> writeListFile(const QString& target, std::size_t count,
                                     const std::function<std::string(std::size_t)>& entryAt);
