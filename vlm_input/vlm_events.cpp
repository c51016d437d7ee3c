/*
 * Each constructor copies its one part and sets the kind that tells readers which part counts;
 * text takes its kind from the caller because input and editing share one part.
 */
#include "vlm_input/vlm_events.h"

SVlmInputEvent::SVlmInputEvent(const SVlmTextPart& textPart, std::int32_t textKind)
    : text(textPart), kind(textKind)
{
}

SVlmInputEvent::SVlmInputEvent(const SVlmKeyPart& keyPart) : key(keyPart), kind(INPUT_EVENT_KEY)
{
}

SVlmInputEvent::SVlmInputEvent(const SVlmMousePart& mousePart) : mouse(mousePart), kind(INPUT_EVENT_MOUSE)
{
}

SVlmInputEvent::SVlmInputEvent(const SVlmTouchPart& touchPart) : touch(touchPart), kind(INPUT_EVENT_TOUCH)
{
}

SVlmInputEvent::SVlmInputEvent(const SVlmControllerPart& controllerPart)
    : controller(controllerPart), kind(INPUT_EVENT_GAME_CONTROLLER)
{
}
