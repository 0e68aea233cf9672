#pragma once

namespace Vantor::Detail {

// What the OpenAL library offers beyond 1.1, probed once per context at run time. Where an entry is
// missing the sound layer emulates it (see AlStream and StreamFeeder), so a newer library takes the
// direct path without a rebuild.
struct AlExtensions final {
  using BufferDataStaticFn  = void (*)(int buffer, int format, void* data, int size, int frequency);
  using BufferCallbackFn    = int (*)(void* user, void* out, int numbytes);
  using BufferCallbackSetFn = void (*)(unsigned buffer, int format, int frequency, BufferCallbackFn callback,
                                       void* user);

  using EventFn         = void (*)(int type, unsigned object, unsigned param, int length, const char* message,
                           void* user);
  using EventControlFn  = void (*)(int count, const int* types, char enable);
  using EventCallbackFn = void (*)(EventFn callback, void* user);
  using ReopenDeviceFn  = char (*)(void* device, const char* name, const int* attributes);
  using SystemEventFn   = void (*)(int type, int deviceType, void* device, int length, const char* message,
                                 void* user);
  using SystemControlFn = char (*)(int count, const int* types, char enable);
  using SystemCallbackFn = void (*)(SystemEventFn callback, void* user);

  BufferDataStaticFn bufferDataStatic = nullptr;  // AL_EXT_STATIC_BUFFER: play clip memory in place
  BufferCallbackSetFn bufferCallback  = nullptr;  // AL_SOFT_callback_buffer: refill on the mixer thread
  // AL_SOFT_events with ALC_SOFT_reopen_device: a lost output is reopened on the current default.
  // 1.19 has only an experimental form of the events and no reopen; then nothing is reopened.
  EventControlFn eventControl   = nullptr;
  EventCallbackFn eventCallback = nullptr;
  ReopenDeviceFn reopenDevice   = nullptr;
  // ALC_SOFT_system_events: outputs coming and going.
  SystemControlFn systemEventControl   = nullptr;
  SystemCallbackFn systemEventCallback = nullptr;
  bool holdOnDisconnect                = false;  // AL_SOFT_hold_on_disconnect
  bool disconnectQuery                 = false;  // ALC_EXT_disconnect: ALC_CONNECTED can be polled

  // Needs the context current on the calling thread.
  static AlExtensions probe(void* device);
};

}  // namespace Vantor::Detail
