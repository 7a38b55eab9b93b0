#pragma once
// A Modbus RTU slave of the test's own, on the far end of a PtyPair and on a
// thread of its own, whose answers the test writes: for each request (a
// whole RTU request, its length told by its function) `script` gives the
// writes to make, each after its delay from the request. With `echo`, each
// request is first given back at once, as an RS-485 adapter that hears
// itself does. Every byte received and every byte written
// is kept, to hold a frame log against what was really on the line.
#include "modbus_trial/ModbusFrames.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class ScriptSlave : public QObject {
public:
    struct Write {
        int delayMs = 0;
        QByteArray bytes;
    };
    // `request` counts from 0.
    using Script = std::function<QList<Write>(const QByteArray &frame, int request)>;

    ScriptSlave(const QString &farEnd, Script script, bool echo = false) : m_script(std::move(script)), m_echo(echo)
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this, [this, farEnd] { openPort(farEnd); }, Qt::BlockingQueuedConnection);
    }
    ~ScriptSlave() override
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            this,
            [this, home] {
                m_port.reset();
                moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool ok() const { return m_ok; }
    QByteArray received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    QByteArray sent() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }

    // The RTU reply of slave `slave` to a read of holding registers with `values`.
    static QByteArray readReply(int slave, const QList<int> &values)
    {
        QByteArray reply;
        reply.append(char(slave));
        reply.append(char(3));
        reply.append(char(2 * values.size()));
        for (int v : values) {
            reply.append(char(v >> 8));
            reply.append(char(v & 0xFF));
        }
        return withCrc(reply);
    }
    static QByteArray withCrc(QByteArray adu)
    {
        const quint16 crc = sintaro::trial::modbusCrc16(adu);
        adu.append(char(crc & 0xFF));
        adu.append(char(crc >> 8));
        return adu;
    }

private:
    void openPort(const QString &farEnd)
    {
        m_port = std::make_unique<QSerialPort>();
        m_port->setPortName(farEnd);
        m_ok = m_port->open(QIODevice::ReadWrite);
        connect(m_port.get(), &QSerialPort::readyRead, this, &ScriptSlave::onReadyRead);
    }

    void onReadyRead()
    {
        const QByteArray bytes = m_port->readAll();
        {
            QMutexLocker lock(&m_mutex);
            m_received += bytes;
        }
        m_buffer += bytes;
        for (int size = requestSize(m_buffer); size > 0 && m_buffer.size() >= size; size = requestSize(m_buffer)) {
            const QByteArray frame = m_buffer.left(size);
            m_buffer.remove(0, size);
            if (m_echo) {
                {
                    QMutexLocker lock(&m_mutex);
                    m_sent += frame;
                }
                m_port->write(frame);
                m_port->flush();
            }
            for (const Write &w : m_script(frame, m_requests))
                QTimer::singleShot(w.delayMs, Qt::PreciseTimer, this, [this, bytes = w.bytes] {
                    if (!m_port)
                        return;
                    {
                        QMutexLocker lock(&m_mutex);
                        m_sent += bytes;
                    }
                    m_port->write(bytes);
                    m_port->flush();
                });
            ++m_requests;
        }
    }

    // The length of the RTU request at the head of `buffer`; 0 while it
    // cannot be told.
    static int requestSize(const QByteArray &buffer)
    {
        if (buffer.size() < 2)
            return 0;
        switch (quint8(buffer[1])) {
        case 15:
        case 16:
            return buffer.size() < 7 ? 0 : 9 + quint8(buffer[6]);
        case 17:
            return 4;
        case 43:
            return 7;
        default:
            return 8;
        }
    }

    QThread m_thread;
    std::unique_ptr<QSerialPort> m_port;
    Script m_script;
    bool m_echo = false;
    bool m_ok = false;
    QByteArray m_buffer;
    int m_requests = 0;
    mutable QMutex m_mutex;
    QByteArray m_received;
    QByteArray m_sent;
};
