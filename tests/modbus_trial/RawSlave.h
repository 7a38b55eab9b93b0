#pragma once
// A Modbus RTU slave of the test's own on the far end of a PtyPair, on a
// thread of its own so that its clock sees the line as it is, whatever the
// master's thread is doing. It answers reads of holding registers (function
// 3) with value = slave * 1000 + address, each reply after `replyDelayMs`,
// and notes when each request's first byte arrived and when each reply was
// written: the silence before a request is measured where it matters, at
// the slave.
#include "SlaveSim.h"

#include "modbus_trial/ModbusFrames.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <memory>

class RawSlave : public QObject {
public:
    struct Event {
        qint64 requestNs = 0; // first byte of the request arrived
        qint64 replyNs = -1;  // the reply's write began; -1 none
        int slave = 0;
        int address = 0;
    };

    // Slaves `ids` on `farEnd`; each reply `replyDelayMs` after its request.
    RawSlave(const QString &farEnd, QList<int> ids, int replyDelayMs) : m_ids(std::move(ids)), m_delayMs(replyDelayMs)
    {
        m_clock.start();
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this, [this, farEnd] { openPort(farEnd); }, Qt::BlockingQueuedConnection);
    }
    ~RawSlave() override
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            this,
            [this, home] {
                m_port.reset();
                moveToThread(home); // back home before its thread ends
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool ok() const { return m_ok; }
    QList<Event> events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    // The clock of the events, for comparing with the master's.
    const QElapsedTimer &clock() const { return m_clock; }

private:
    void openPort(const QString &farEnd)
    {
        m_port = std::make_unique<QSerialPort>();
        m_port->setPortName(farEnd);
        m_ok = m_port->open(QIODevice::ReadWrite);
        connect(m_port.get(), &QSerialPort::readyRead, this, &RawSlave::onReadyRead);
    }

    void onReadyRead()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_buffer.isEmpty())
            m_firstByteNs = now;
        m_buffer += m_port->readAll();
        // A read of holding registers is 8 bytes; anything else is dropped.
        while (m_buffer.size() >= 8) {
            const QByteArray frame = m_buffer.left(8);
            m_buffer.remove(0, 8);
            const quint16 crc = quint16(quint8(frame[6]) | quint8(frame[7]) << 8);
            if (crc != sintaro::trial::modbusCrc16(frame.left(6)) || quint8(frame[1]) != 3) {
                m_buffer.clear();
                return;
            }
            const int slave = quint8(frame[0]);
            const int address = quint8(frame[2]) << 8 | quint8(frame[3]);
            const int count = quint8(frame[4]) << 8 | quint8(frame[5]);
            int index = -1;
            {
                QMutexLocker lock(&m_mutex);
                m_events.append({m_firstByteNs, -1, slave, address});
                index = int(m_events.size() - 1);
            }
            if (!m_ids.contains(slave))
                continue;
            QByteArray reply;
            reply.append(char(slave));
            reply.append(char(3));
            reply.append(char(2 * count));
            for (int k = 0; k < count; ++k) {
                const int value = slave * 1000 + address + k;
                reply.append(char(value >> 8));
                reply.append(char(value & 0xFF));
            }
            const quint16 replyCrc = sintaro::trial::modbusCrc16(reply);
            reply.append(char(replyCrc & 0xFF));
            reply.append(char(replyCrc >> 8));
            QTimer::singleShot(m_delayMs, Qt::PreciseTimer, this, [this, reply, index] {
                if (!m_port)
                    return;
                // Taken before the write: a thread put aside right after it
                // must not make the master look too quick.
                const qint64 at = m_clock.nsecsElapsed();
                m_port->write(reply);
                m_port->flush();
                QMutexLocker lock(&m_mutex);
                m_events[index].replyNs = at;
            });
        }
        // What is left begins the next request.
        m_firstByteNs = now;
    }

    QThread m_thread;
    std::unique_ptr<QSerialPort> m_port;
    QList<int> m_ids;
    int m_delayMs = 0;
    bool m_ok = false;
    QByteArray m_buffer;
    qint64 m_firstByteNs = 0;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QList<Event> m_events;
};
