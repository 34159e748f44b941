// Per-frame cost of the Silero VAD model through onnxruntime-node, fed exactly as the app's
// detector feeds it: a [1, 576] input (64 samples of context, then the 512-sample frame), the
// rate as a scalar int64 and the carried [2, 1, 128] state; one intra-op and one inter-op
// thread, sequential execution, CPU only.
//   node scripts/bench_vad_node.js <node_modules folder> <model> [frames]
// Prints the mean microseconds per frame, wall-clock and CPU time of the whole process (the
// run happens on a worker thread), separated by a space.
'use strict';
const path = require('path');

const [nodeModules, model, framesArg] = process.argv.slice(2);
const ort = require(path.join(path.resolve(nodeModules), 'onnxruntime-node'));
const FRAMES = Number(framesArg || 5000);
const WARMUP = 200;

function signal(length) {
  const samples = new Float32Array(length);
  for (let i = 0; i < length; ++i) {
    const t = i / 16000;
    const envelope = 0.5 + 0.5 * Math.sin(2 * Math.PI * 3 * t);
    let voice = 0;
    for (let h = 1; h <= 5; ++h) voice += Math.sin(2 * Math.PI * 140 * h * t) / h;
    samples[i] = 0.1 * envelope * voice + 0.01 * (Math.random() * 2 - 1);
  }
  return samples;
}

async function main() {
  const session = await ort.InferenceSession.create(model, {
    executionProviders: ['cpu'],
    intraOpNumThreads: 1,
    interOpNumThreads: 1,
    executionMode: 'sequential',
  });
  const audio = signal(10 * 16000);
  const frameCount = Math.floor(audio.length / 512);
  const input = new Float32Array(576);
  const sr = new ort.Tensor('int64', BigInt64Array.from([16000n]), []);
  let state = new ort.Tensor('float32', new Float32Array(256), [2, 1, 128]);
  const [probabilityName, stateName] = session.outputNames;

  async function evaluate(index) {
    const start = (index % frameCount) * 512;
    input.copyWithin(0, 512, 576);
    input.set(audio.subarray(start, start + 512), 64);
    const out = await session.run({ input: new ort.Tensor('float32', input, [1, 576]), sr, state });
    state = out[stateName];
    return out[probabilityName].data[0];
  }

  for (let i = 0; i < WARMUP; ++i) await evaluate(i);
  const begin = process.hrtime.bigint();
  const cpuBegin = process.cpuUsage();
  for (let i = 0; i < FRAMES; ++i) await evaluate(i);
  const cpu = process.cpuUsage(cpuBegin);
  const elapsed = Number(process.hrtime.bigint() - begin) / 1e3;
  console.log((elapsed / FRAMES).toFixed(2), ((cpu.user + cpu.system) / FRAMES).toFixed(2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
