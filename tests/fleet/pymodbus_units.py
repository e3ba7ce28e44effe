"""A Modbus TCP gateway of Debian's pymodbus with two controllers behind it,
unit ids 1 and 2, as an independent peer for the fleet: unit u holds

  coils 0..7          the bits of 0x5A ^ (0x33 * u)
  discrete inputs     32..39 the bits of 0xC3 ^ (0x11 * u)
  register 180        0x0100 | u << 4 | u      (software version V1.u.u)
  register 181        0x0200 | u << 4          (hardware version V2.u)
  registers 4232..    the name "GW-UNIT-u", two characters a register

Usage: /usr/bin/python3 pymodbus_units.py PORT
Prints READY once it listens; runs until killed."""
import asyncio
import os
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pymodbus_tcp_server import serve  # noqa: E402

NAME_AT = 4232


def bits(value, count):
    return [(value >> i) & 1 for i in range(count)]


def unit(u):
    registers = [0] * (NAME_AT + 16)
    registers[180] = 0x0100 | u << 4 | u
    registers[181] = 0x0200 | u << 4
    name = ("GW-UNIT-%d" % u).encode("ascii")
    name += b"\0" * (32 - len(name))
    for i in range(16):
        registers[NAME_AT + i] = name[2 * i] << 8 | name[2 * i + 1]
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, bits(0x5A ^ (0x33 * u), 8) + [0] * 8),
        di=ModbusSequentialDataBlock(0, [0] * 32 + bits(0xC3 ^ (0x11 * u), 8) + [0] * 8),
        hr=ModbusSequentialDataBlock(0, registers),
        ir=ModbusSequentialDataBlock(0, [0] * 16),
        zero_mode=True)


asyncio.run(serve(ModbusServerContext(slaves={1: unit(1), 2: unit(2)}, single=False), int(sys.argv[1])))
