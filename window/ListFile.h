#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

/**
 * Writes count entries to the file target, each as its bytes followed by a newline. The entries
 * go to a temporary file beside target that takes its place only once all of them are written,
 * so a failure leaves target as it was and no partial file behind. Returns nothing on success,
 * else the reason in plain words.
 */
std::optional<QString> writeListFile(const QString& target, std::size_t count,
                                     const std::function<std::string(std::size_t)>& entryAt);
