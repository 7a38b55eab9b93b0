#!/usr/bin/python3
"""Simulated Modbus slaves on a serial port, for tests and demos.

Serves coils, discrete inputs, holding and input registers of several slave
IDs from a small JSON data file, in RTU or ASCII framing, with Debian's
pymodbus serial server (run it with /usr/bin/python3, which owns Debian's
Python packages). A slave ID missing from the file never answers; a slave
can be made to answer late, and a request can be made to end in a Modbus
exception. Every request that reaches a slave is written to the log, so a
test can prove that no write request was sent.

Data file:
  {
    "slaves": {
      "1": {"coils": {"0": [1, 0, 1]}, "inputs": {"16": 1},
            "holding": {"0": [10, 20, 30]}, "input_registers": {"100": 7}}
    },
    "late_ms": {"9": 400},
    "exceptions": [{"slave": 1, "function": 4, "address": 0, "code": 1}]
  }
An address maps to one value or to a list of values at consecutive
addresses. An address that the file does not name answers with
exception 2 (illegal data address), as a real slave does.
"""
import argparse
import asyncio
import json
import logging
import os
import signal
import sys
import time

from pymodbus.datastore import (ModbusServerContext, ModbusSlaveContext,
                                ModbusSparseDataBlock)
from pymodbus.pdu import ExceptionResponse
from pymodbus.server.async_io import (ModbusSerialServer,
                                      ModbusSingleRequestHandler)
from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer

BLOCKS = {"coils": "co", "inputs": "di", "holding": "hr", "input_registers": "ir"}


def sparse_block(points):
    values = {}
    for address, value in (points or {}).items():
        start = int(address)
        for offset, v in enumerate(value if isinstance(value, list) else [value]):
            if not 0 <= start + offset <= 65535:
                raise ValueError(f"address {start + offset} is outside 0 to 65535")
            values[start + offset] = int(v)
    # An empty sparse block refuses every address, like a slave without
    # that kind of point.
    return ModbusSparseDataBlock(values if values else {70000: 0})


def load_data(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    slaves = {}
    for unit, described in data.get("slaves", {}).items():
        blocks = {short: sparse_block(described.get(name)) for name, short in BLOCKS.items()}
        slaves[int(unit)] = ModbusSlaveContext(zero_mode=True, **blocks)
    late = {int(k): int(v) for k, v in data.get("late_ms", {}).items()}
    faults = {(int(e["slave"]), int(e["function"]), int(e["address"])): int(e["code"])
              for e in data.get("exceptions", [])}
    return slaves, late, faults


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", buffering=1) if path else None

    def request(self, request):
        if not self.file:
            return
        address = getattr(request, "address", getattr(request, "read_address", ""))
        count = getattr(request, "count", None)
        if count is None:
            values = getattr(request, "values", None)
            count = len(values) if isinstance(values, list) else 1
        self.file.write(f"slave={request.unit_id} function={request.function_code} "
                        f"address={address} count={count}\n")


def wire_seconds(request, framing, baud):
    """The time a request and its reply take on a real line (8N1)."""
    count = getattr(request, "count", 1) or 1
    function = request.function_code
    if function in (1, 2):
        reply_pdu = 2 + (count + 7) // 8
    elif function in (3, 4):
        reply_pdu = 2 + 2 * count
    else:
        reply_pdu = 5
    request_pdu = 5
    if framing == "ascii":
        chars = (1 + 2 * (request_pdu + 2) + 2) + (1 + 2 * (reply_pdu + 2) + 2)
    else:
        chars = (request_pdu + 3) + (reply_pdu + 3)
    return chars * 10.0 / baud


def make_handler(log, late, faults, known, framing, pace):
    class Handler(ModbusSingleRequestHandler):
        def execute(self, request, *addr):
            if request.unit_id in known:
                log.request(request)
                if pace:
                    # As on a real line: nothing is answered faster than
                    # the request and its reply take on the wire.
                    time.sleep(wire_seconds(request, framing, pace))
            delay = late.get(request.unit_id)
            if delay:
                time.sleep(delay / 1000.0)
            code = faults.get((request.unit_id, request.function_code,
                               getattr(request, "address", -1)))
            if code is not None:
                response = ExceptionResponse(request.function_code, code)
                response.transaction_id = request.transaction_id
                response.unit_id = request.unit_id
                self.send(response, *addr)
                return
            super().execute(request, *addr)
    return Handler


async def serve(args):
    slaves, late, faults = load_data(args.data)
    context = ModbusServerContext(slaves=slaves, single=False)
    log = Log(args.log)
    framer = ModbusAsciiFramer if args.framing == "ascii" else ModbusRtuFramer
    server = ModbusSerialServer(
        context, framer, port=args.port, baudrate=args.baud, bytesize=args.data_bits,
        parity=args.parity, stopbits=args.stop_bits, timeout=0.005,
        ignore_missing_slaves=True,
        handler=make_handler(log, late, faults, set(slaves), args.framing, args.pace))
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    await server.start()
    if server.transport is None:
        raise OSError(f"cannot open the serial port {args.port}")
    if args.ready:
        print("ready", flush=True)
    await stop.wait()
    await server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", required=True, help="serial device to serve on")
    parser.add_argument("--data", required=True, help="JSON data file (see the module's text)")
    parser.add_argument("--framing", choices=("rtu", "ascii"), default="rtu")
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--parity", choices=("N", "E", "O"), default="N")
    parser.add_argument("--stop-bits", type=int, choices=(1, 2), default=1)
    parser.add_argument("--data-bits", type=int, choices=(7, 8), default=8)
    parser.add_argument("--log", help="append one line per request that reaches a slave")
    parser.add_argument("--pace", type=int, default=0, metavar="BAUD",
                        help="answer only after the wire time of request and reply at BAUD")
    parser.add_argument("--ready", action="store_true", help="print 'ready' once the port is open")
    args = parser.parse_args()
    # pymodbus reports every exception reply it sends; they are expected here.
    logging.disable(logging.CRITICAL)
    try:
        asyncio.run(serve(args))
    except (OSError, ValueError, json.JSONDecodeError) as error:
        print(f"modbus_slave_sim: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
