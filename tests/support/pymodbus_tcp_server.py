"""A Modbus TCP server of Debian's pymodbus, as an independent peer for the
tests: holding register a holds 1000 + a, coil a is on for odd a.

Usage: /usr/bin/python3 pymodbus_tcp_server.py PORT
Prints READY once it listens; runs until killed."""
import asyncio
import logging
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncTcpServer

logging.disable(logging.CRITICAL)


async def serve(context, port):
    """Serves `context` on 127.0.0.1:`port`; READY once it listens."""
    server = await StartAsyncTcpServer(context=context, address=("127.0.0.1", port), defer_start=True)
    task = asyncio.create_task(server.serve_forever())
    for _ in range(100):
        await asyncio.sleep(0.05)
        if server.server is not None:
            break
    print("READY", flush=True)
    await task


async def main(port):
    store = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [a % 2 for a in range(200)]),
        di=ModbusSequentialDataBlock(0, [0] * 200),
        hr=ModbusSequentialDataBlock(0, [1000 + a for a in range(200)]),
        ir=ModbusSequentialDataBlock(0, [2000 + a for a in range(200)]),
        zero_mode=True)
    await serve(ModbusServerContext(slaves=store, single=True), port)


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1])))
