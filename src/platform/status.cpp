/*
 * Defines Status's memberwise copies, moves and destruction once; a moved-from Status keeps its
 * problem and code.
 */
#include "platform/status.h"

Status::~Status() = default;
Status::Status(const Status& other) = default;
Status::Status(Status&& other) noexcept = default;
Status& Status::operator=(const Status& other) = default;
Status& Status::operator=(Status&& other) noexcept = default;
