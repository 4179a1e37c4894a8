// Runs the Khronos glTF validator on one .gltf or .glb file: prints the issues, one a line, and a
// summary line "errors N warnings N"; exits 0 when it holds no error, 1 when it does, 2 when the
// validator cannot run. Usage: node validate_gltf.js VALIDATOR_FOLDER FILE
const fs = require('fs');
const path = require('path');
const [folder, file] = process.argv.slice(2);
let validator;
try {
    validator = require(path.join(folder, 'node_modules', 'gltf-validator'));
} catch (e) {
    console.log('the glTF validator is not installed in ' + folder + ': ' + e.message);
    process.exit(2);
}
validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 100,
    externalResourceFunction: (uri) => Promise.reject(new Error('external resource ' + uri)),
}).then((report) => {
    for (const m of report.issues.messages)
        console.log(['error', 'warning', 'info', 'hint'][m.severity] + ' ' + m.code + ' ' + (m.pointer || '') + ' ' + m.message);
    console.log('errors ' + report.issues.numErrors + ' warnings ' + report.issues.numWarnings);
    process.exit(report.issues.numErrors > 0 ? 1 : 0);
}).catch((e) => {
    console.log('the validator failed: ' + e);
    process.exit(2);
});
