#pragma once

#include <QString>

#include <string>

/**
 * What a found file's row says when the pointer rests on it: the whole path, then the file's size and
 * when it last changed, as the file is now (a found folder: that it is one, and when it last changed);
 * the path alone when the file is gone or does not answer within a moment.
 */
QString resultToolTip(const std::string& path);
