#pragma once
// The module's own device interface: one virtual operation per device command, 146 slots in a fixed
// order. The feature groups drive a device through it; a device class overrides what it supports, and
// everything else answers E_NOTIMPL (the two frame brackets answer S_OK). Callers test results only for
// failure, so E_NOTIMPL is an ordinary failure to them.
//
// Slot 0 is Destroy, not a destructor: a virtual destructor would take two slots with this compiler and
// one in the host family's ABI. Byte arguments travel as 32-bit words of which the low byte counts.

#include <cstdint>

#include "include/KvDevice.h"

// A slot that no code of this system calls or overrides; it keeps the later slots in place.
#define KV_UNNAMED_SLOT(n) \
  virtual KvResult Unnamed##n() { return E_NOTIMPL; }

// clang-format off
class CKvDeviceAccess {
 public:
  CKvDeviceAccess() = default;
  CKvDeviceAccess(const CKvDeviceAccess&) = delete;
  CKvDeviceAccess& operator=(const CKvDeviceAccess&) = delete;

  // Slot 0: destroys the object; bit 0 of the flags also frees it.
  virtual void* Destroy(unsigned int flags) = 0;
  KV_UNNAMED_SLOT(1)
  virtual KvResult SetUpdateInterval(uint32_t /*milliseconds*/) { return E_NOTIMPL; }  // 2
  virtual KvResult BeginFrame() { return S_OK; }                                       // 3
  virtual KvResult EndFrame() { return S_OK; }                                         // 4
  virtual KvResult GetFirmwareVersion(uint8_t* /*major*/, uint8_t* /*minor*/, uint8_t* /*third*/, uint8_t* /*fourth*/) {
    return E_NOTIMPL;
  }  // 5
  // The capacity byte holds the buffer's room on entry and the serial's length on return.
  virtual KvResult GetSerialNumber(char* /*buffer*/, uint8_t* /*capacityThenLength*/) { return E_NOTIMPL; }  // 6
  virtual KvResult GetEditionAndLayout(uint8_t* /*edition*/, uint8_t* /*layout*/) { return E_NOTIMPL; }      // 7
  virtual KvResult SetEditionAndLayout(uint8_t /*edition*/, uint8_t /*layout*/) { return E_NOTIMPL; }        // 8
  KV_UNNAMED_SLOT(9)
  virtual KvResult GetDeviceMode(uint8_t* /*mode*/, uint8_t* /*parameter*/) { return E_NOTIMPL; }                  // 10
  virtual KvResult SetDeviceMode(uint8_t /*mode*/, uint8_t /*parameter*/, uint8_t /*flag*/) { return E_NOTIMPL; }  // 11
  virtual KvResult GetParam2(uint8_t* /*value*/) { return E_NOTIMPL; }                                             // 12
  virtual KvResult GetParam3(uint8_t* /*value*/) { return E_NOTIMPL; }                                             // 13
  virtual KvResult GetParam1(uint8_t* /*value*/) { return E_NOTIMPL; }                                             // 14
  virtual KvResult SetParam1(uint8_t /*value*/) { return E_NOTIMPL; }                                              // 15
  virtual KvResult GetParam4(uint8_t* /*value*/) { return E_NOTIMPL; }                                             // 16
  virtual KvResult GetExtGpuModule(uint8_t* /*first*/, uint8_t* /*second*/) { return E_NOTIMPL; }                  // 17
  virtual KvResult GetLedState(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t* /*state*/) { return E_NOTIMPL; }  // 18
  virtual KvResult SetLedState(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t /*state*/) { return E_NOTIMPL; }   // 19
  virtual KvResult GetLedBrightness(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t* /*level*/) {
    return E_NOTIMPL;
  }  // 20
  virtual KvResult SetLedBrightness(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t /*level*/) {
    return E_NOTIMPL;
  }  // 21
  virtual KvResult GetLedEffect(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t* /*effect*/) {
    return E_NOTIMPL;
  }  // 22
  virtual KvResult SetLedEffect(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t /*effect*/) {
    return E_NOTIMPL;
  }  // 23
  virtual KvResult GetLedColor(uint8_t /*selector*/, uint8_t /*ledId*/, uint8_t* /*red*/, uint8_t* /*green*/,
                               uint8_t* /*blue*/) {
    return E_NOTIMPL;
  }  // 24
  // The colour word is red | green << 8 | blue << 16.
  virtual KvResult SetLedColor(uint8_t /*selector*/, uint8_t /*ledId*/, uint32_t /*color*/) { return E_NOTIMPL; }  // 25
  virtual KvResult SetMatrixEffect(uint8_t /*selector*/, uint8_t /*effect*/, uint8_t /*parameter*/,
                                   uint8_t /*colorCount*/, const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 26
  KV_UNNAMED_SLOT(27)
  virtual KvResult SetMatrixEffectExtended(uint8_t /*selector*/, uint8_t /*effect*/, uint8_t /*parameter1*/,
                                           uint8_t /*parameter2*/, uint8_t /*colorCount*/, const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 28
  KV_UNNAMED_SLOT(29)
  virtual KvResult SetMatrixFrameRow(uint8_t /*allRows*/, uint8_t /*row*/, uint8_t /*firstColumn*/,
                                     uint8_t /*lastColumn*/, uint8_t /*columnCount*/, const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 30
  virtual KvResult SetLinearFrame(uint8_t /*firstColumn*/, uint8_t /*lastColumn*/, uint8_t /*count*/,
                                  const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 31
  virtual KvResult SetLumenoEffect(uint8_t /*selector*/, uint32_t /*ledId*/, uint8_t /*effect*/, uint8_t /*direction*/,
                                   uint8_t /*parameter*/, uint8_t /*colorCount*/, const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 32
  virtual KvResult GetLumenoEffect(uint8_t /*selector*/, uint32_t /*ledId*/, uint8_t* /*effect*/,
                                   uint8_t* /*direction*/, uint8_t* /*parameter*/, uint8_t* /*colorCount*/,
                                   uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 33
  virtual KvResult SetLumenoBrightness(uint8_t /*selector*/, uint32_t /*ledId*/, uint8_t /*level*/) {
    return E_NOTIMPL;
  }  // 34
  virtual KvResult GetLumenoBrightness(uint8_t /*selector*/, uint32_t /*ledId*/, uint8_t* /*level*/) {
    return E_NOTIMPL;
  }  // 35
  // One row of the device frame, 3 bytes per column.
  virtual KvResult SetLumenoFrameRow(uint8_t /*selector*/, uint8_t /*ledIdByte*/, uint8_t /*row*/,
                                     uint8_t /*firstColumn*/, uint8_t /*lastColumn*/, uint8_t /*columnCount*/,
                                     const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 36
  virtual KvResult GetLumenoLedIds(uint32_t* /*ids*/, uint32_t* /*count*/) { return E_NOTIMPL; }  // 37
  KV_UNNAMED_SLOT(38) KV_UNNAMED_SLOT(39) KV_UNNAMED_SLOT(40) KV_UNNAMED_SLOT(41) KV_UNNAMED_SLOT(42)
  KV_UNNAMED_SLOT(43) KV_UNNAMED_SLOT(44) KV_UNNAMED_SLOT(45) KV_UNNAMED_SLOT(46) KV_UNNAMED_SLOT(47)
  KV_UNNAMED_SLOT(48) KV_UNNAMED_SLOT(49) KV_UNNAMED_SLOT(50) KV_UNNAMED_SLOT(51) KV_UNNAMED_SLOT(52)
  KV_UNNAMED_SLOT(53) KV_UNNAMED_SLOT(54) KV_UNNAMED_SLOT(55) KV_UNNAMED_SLOT(56) KV_UNNAMED_SLOT(57)
  KV_UNNAMED_SLOT(58) KV_UNNAMED_SLOT(59) KV_UNNAMED_SLOT(60) KV_UNNAMED_SLOT(61) KV_UNNAMED_SLOT(62)
  KV_UNNAMED_SLOT(63) KV_UNNAMED_SLOT(64) KV_UNNAMED_SLOT(65) KV_UNNAMED_SLOT(66) KV_UNNAMED_SLOT(67)
  KV_UNNAMED_SLOT(68) KV_UNNAMED_SLOT(69)
  virtual KvResult GetFanMode(uint8_t /*zero*/, uint8_t /*one*/, uint8_t* /*mode*/) { return E_NOTIMPL; }  // 70
  virtual KvResult SetFanMode(uint8_t /*zero*/, uint8_t /*one*/, uint8_t /*mode*/) { return E_NOTIMPL; }   // 71
  KV_UNNAMED_SLOT(72) KV_UNNAMED_SLOT(73) KV_UNNAMED_SLOT(74) KV_UNNAMED_SLOT(75) KV_UNNAMED_SLOT(76)
  KV_UNNAMED_SLOT(77) KV_UNNAMED_SLOT(78) KV_UNNAMED_SLOT(79) KV_UNNAMED_SLOT(80) KV_UNNAMED_SLOT(81)
  KV_UNNAMED_SLOT(82) KV_UNNAMED_SLOT(83) KV_UNNAMED_SLOT(84) KV_UNNAMED_SLOT(85) KV_UNNAMED_SLOT(86)
  KV_UNNAMED_SLOT(87) KV_UNNAMED_SLOT(88) KV_UNNAMED_SLOT(89) KV_UNNAMED_SLOT(90) KV_UNNAMED_SLOT(91)
  KV_UNNAMED_SLOT(92) KV_UNNAMED_SLOT(93) KV_UNNAMED_SLOT(94) KV_UNNAMED_SLOT(95) KV_UNNAMED_SLOT(96)
  KV_UNNAMED_SLOT(97) KV_UNNAMED_SLOT(98) KV_UNNAMED_SLOT(99) KV_UNNAMED_SLOT(100) KV_UNNAMED_SLOT(101)
  KV_UNNAMED_SLOT(102) KV_UNNAMED_SLOT(103) KV_UNNAMED_SLOT(104) KV_UNNAMED_SLOT(105) KV_UNNAMED_SLOT(106)
  KV_UNNAMED_SLOT(107) KV_UNNAMED_SLOT(108) KV_UNNAMED_SLOT(109) KV_UNNAMED_SLOT(110) KV_UNNAMED_SLOT(111)
  KV_UNNAMED_SLOT(112) KV_UNNAMED_SLOT(113) KV_UNNAMED_SLOT(114) KV_UNNAMED_SLOT(115) KV_UNNAMED_SLOT(116)
  KV_UNNAMED_SLOT(117) KV_UNNAMED_SLOT(118) KV_UNNAMED_SLOT(119) KV_UNNAMED_SLOT(120) KV_UNNAMED_SLOT(121)
  KV_UNNAMED_SLOT(122) KV_UNNAMED_SLOT(123) KV_UNNAMED_SLOT(124)
  virtual KvResult SetMatrixEffectAlt(uint8_t /*selector*/, uint8_t /*effect*/, uint8_t /*parameter*/,
                                      uint8_t /*colorCount*/, const uint8_t* /*rgb*/) {
    return E_NOTIMPL;
  }  // 125
  KV_UNNAMED_SLOT(126) KV_UNNAMED_SLOT(127) KV_UNNAMED_SLOT(128) KV_UNNAMED_SLOT(129) KV_UNNAMED_SLOT(130)
  KV_UNNAMED_SLOT(131) KV_UNNAMED_SLOT(132) KV_UNNAMED_SLOT(133) KV_UNNAMED_SLOT(134) KV_UNNAMED_SLOT(135)
  KV_UNNAMED_SLOT(136) KV_UNNAMED_SLOT(137) KV_UNNAMED_SLOT(138) KV_UNNAMED_SLOT(139) KV_UNNAMED_SLOT(140)
  KV_UNNAMED_SLOT(141) KV_UNNAMED_SLOT(142) KV_UNNAMED_SLOT(143) KV_UNNAMED_SLOT(144) KV_UNNAMED_SLOT(145)
 protected:
  ~CKvDeviceAccess() = default;
};
// clang-format on

#undef KV_UNNAMED_SLOT
