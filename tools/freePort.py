#!/usr/bin/env python3
"""Prints a UDP port that the system has just found free on every address,
for a test that hands a listening program its port: taken from the
system's dynamic range, it is not a fixed port that another test, another
checkout or a running game may hold."""

import socket
import sys


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("", 0))
        return probe.getsockname()[1]


if __name__ == "__main__":
    print(free_udp_port())
    sys.exit(0)
