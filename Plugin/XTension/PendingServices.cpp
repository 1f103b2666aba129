#include "XTension/PendingServices.h"

#include <iostream>

#include "XTension/Swing.h"

void LogNotAvailable(const char* service) {
  std::cerr << service << ": not available in this build\n";
}

XTStatus PdfOutputCallBack(void*) {
  LogNotAvailable("PdfOutputCallBack");
  return xtapi::kNoError;
}

XTStatus MapSourceToDestBox(void*) {
  LogNotAvailable("MapSourceToDestBox");
  return xtapi::kNoError;
}

XTStatus RegisterAutoTextBox(void*) {
  LogNotAvailable("RegisterAutoTextBox");
  return xtapi::kNoError;
}

bool DoStartServer(unsigned) {
  LogNotAvailable("DoStartServer");
  return false;
}

XTStatus KvrTargetDialogProc(void*) {
  LogNotAvailable("KvrTargetDialogProc");
  return xtapi::kNoError;
}

XTStatus PdfTargetDialogProc(void*) {
  LogNotAvailable("PdfTargetDialogProc");
  return xtapi::kNoError;
}

XTStatus KvrPdfTargetDialogProc(void*) {
  LogNotAvailable("KvrPdfTargetDialogProc");
  return xtapi::kNoError;
}

XTStatus ImportFoldersDialogProc(void*) {
  LogNotAvailable("ImportFoldersDialogProc");
  return xtapi::kNoError;
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 9>::ActionPerformed(XTVoidRec* record) {
  LogNotAvailable("Export of the current document");
  fireBeepAction(record);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 11>::ActionPerformed(XTVoidRec*) {
  LogNotAvailable("Export through a chosen source document");
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 13>::ActionPerformed(XTVoidRec* record) {
  LogNotAvailable("Export of paragraph coordinates");
  fireBeepAction(record);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 14>::ActionPerformed(XTVoidRec* record) {
  LogNotAvailable("Export of XPress Tags");
  fireBeepAction(record);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 17>::ActionPerformed(XTVoidRec* record) {
  LogNotAvailable("Import of a container");
  fireBeepAction(record);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 34>::ActionPerformed(XTVoidRec* record) {
  LogNotAvailable("Selected-text operation");
  fireBeepAction(record);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 36>::ActionPerformed(XTVoidRec*) {
  LogNotAvailable("Progress display");
}

template <>
void Swing::ActionAdapter<XTIdleRec*, 12>::ActionPerformed(XTIdleRec*) {
  LogNotAvailable("Batch export step");
}

template <>
void Swing::ActionAdapter<XTIdleRec*, 18>::ActionPerformed(XTIdleRec*) {
  LogNotAvailable("Batch import step");
}
