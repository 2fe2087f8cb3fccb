#pragma once

#include "CommandLine.h"

#include <cstdio>

/**
 * Searches as the window does, with no window shown: request's folder, pattern and Hidden, and the
 * same walk, rules and order. Writes each file found that request's filters keep (asking its facts
 * with no link followed; one whose facts cannot be had is left out) to results, bytes as they are, followed
 * by a line break or with request.nullSeparated a NUL byte; writes to problems, one a line, each folder that
 * could not be searched, whatever the window would have said in a message box, and why the results could not
 * be written when they could not (results is not written further then). Returns the exit status: 1 when
 * anything went to problems (a start folder that cannot be read among them: then nothing is searched), else
 * 0.
 */
int printSearch(const CommandLine::StartRequest& request, std::FILE* results, std::FILE* problems);
