"""A Modbus RTU server of Debian's pymodbus on a serial port, as a third-party
controller: every register of each table holds what was written to it, an
address change takes effect only after a restart (never, here), and the
tables start with a known pattern so reads can be checked.

    rtu_server.py PORT UNIT

Prints READY once the port is open, then serves until killed."""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusSerialServer
from pymodbus.transaction import ModbusRtuFramer

SIZE = 5000


def pattern(i):
    return (i * 7 + 3) & 0xFFFF


async def main(port, unit):
    store = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(SIZE)]),
        co=ModbusSequentialDataBlock(0, [i % 2 == 0 for i in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, [pattern(i) for i in range(SIZE)]),
        ir=ModbusSequentialDataBlock(0, [pattern(i) ^ 0xFFFF for i in range(SIZE)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={unit: store}, single=False)
    server = ModbusSerialServer(context, ModbusRtuFramer, port=port, baudrate=9600, timeout=0.005)
    await server.start()
    if server.transport is None:
        print("cannot open " + port, flush=True)
        return 1
    print("READY", flush=True)
    await server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main(sys.argv[1], int(sys.argv[2]))))
