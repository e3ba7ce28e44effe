/*
 * Builds the five parts that handle operator actions, all on the same road, and owns them through
 * unique_ptr. It also feeds two road-side events into the command strip: a clock reading and a
 * finished device lookup.
 */
#include "control/control_writer.h"

#include "registers/device_road.h"
#include "registers/response_decoder.h"

TControlWriter::TControlWriter(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &ioPanel,
                               TLogicPanelModel &logic, TManualConsole &console, QObject *parent)
    : QObject(parent),
      FGrid(std::make_unique<TGridWriter>(road, grid)),
      FStrip(std::make_unique<TCommandStrip>(road)),
      FIo(std::make_unique<TIoPanelWiring>(road, ioPanel)),
      FLogic(std::make_unique<TLogicWiring>(road, logic)),
      FConsole(std::make_unique<TConsoleSender>(road, console)) {
    TCommandStrip *strip = FStrip.get();
    // The strip is the receiver, so Qt drops both connections when it is destroyed.
    connect(&road.decoder(), &TResponseDecoder::clockRead, strip, &TCommandStrip::setClockText);
    // A device found by its address is a network device whose page can be opened.
    connect(&road, &TDeviceRoad::deviceLookedUp, strip, [strip] { strip->setWebpageVisible(true); });
}

TControlWriter::~TControlWriter() = default;
